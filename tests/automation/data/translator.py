#!/usr/bin/python3
# A translation component "kv_Translate.cls_Trans" on the session bus, as the
# suite might offer one, for the tests: it answers GetTrt with "EN:" and the
# text, gives back the language as "2", and records every call (one JSON
# object a line) in the file named by its first argument. A second argument
# is a prefix: a GetTrt of a text that starts with it is never answered.
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "kv_Translate.cls_Trans"
PATH = "/kv_Translate/cls_Trans"
IFACE = "kv_Translate._cls_Trans"
PROPS = "org.freedesktop.DBus.Properties"


class Translator(dbus.service.Object):
    def __init__(self, bus, record, hold):
        super().__init__(bus, PATH)
        self.record = record
        self.hold = hold
        self.held = []
        self.trans_kz = dbus.Int16(0)

    def note(self, entry):
        with open(self.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    @dbus.service.method(IFACE, in_signature="sssbavavavs", out_signature="ssss",
                         async_callbacks=("reply", "error"))
    def GetTrt(self, text, language, application, dont_add, a5, a6, a7, customer,
               reply, error):
        self.note({"call": "GetTrt", "args": [str(text), str(language), str(application),
                                              bool(dont_add), len(a5), len(a6), len(a7),
                                              str(customer)]})
        if self.hold and text.startswith(self.hold):
            self.held.append((reply, error))
            return
        reply("EN:" + text, text, "2", application)

    @dbus.service.method(IFACE, in_signature="", out_signature="")
    def CloseTrtGlobal(self):
        self.note({"call": "CloseTrtGlobal"})

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.trans_kz

    @dbus.service.method(PROPS, in_signature="ssv", out_signature="")
    def Set(self, interface, prop, value):
        self.trans_kz = dbus.Int16(value)
        self.note({"call": "Set", "property": str(prop), "value": int(value)})

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"TransKZ": self.trans_kz}


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
translator = Translator(bus, sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "")
name = dbus.service.BusName(NAME, bus)
GLib.MainLoop().run()

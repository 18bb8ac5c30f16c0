#include "text/error.h"

#include "text/convert.h"
#include "text/number.h"

namespace adr {

Text standardDescription(int32_t number) {
    switch (number) {
        case 5:
            return u"Ungültiger Prozeduraufruf oder ungültiges Argument";
        case 6:
            return u"Überlauf";
        case 7:
            return u"Nicht genügend Speicher";
        case 9:
            return u"Index außerhalb des gültigen Bereichs";
        case 13:
            return u"Typen unverträglich";
        case 52:
            return u"Dateiname oder -nummer falsch";
        case 53:
            return u"Datei nicht gefunden";
        case 55:
            return u"Datei bereits geöffnet";
        case 57:
            return u"Geräte-E/A-Fehler";
        case 58:
            return u"Datei existiert bereits";
        case 61:
            return u"Datenträger voll";
        case 68:
            return u"Gerät nicht verfügbar";
        case 70:
            return u"Zugriff verweigert";
        case 75:
            return u"Fehler beim Zugriff auf Pfad/Datei";
        case 76:
            return u"Pfad nicht gefunden";
        case 91:
            return u"Objektvariable oder With-Blockvariable nicht festgelegt";
        case 424:
            return u"Objekt erforderlich";
        case 429:
            return u"Objekterstellung durch ActiveX-Komponente nicht möglich";
        case 3024:
            return u"Datei nicht gefunden.";
        case 3031:
            return u"Kein gültiges Kennwort.";
        case 3045:
            return u"Datei konnte nicht verwendet werden; Datei wird bereits verwendet.";
        case 3265:
            return u"Element in dieser Auflistung nicht gefunden.";
        case 3356:
            return u"Die Datenbank ist von einem anderen Benutzer exklusiv geöffnet.";
        default:
            return Text();
    }
}

Error::Error(int32_t number, Text description, Text source)
    : number_(number), description_(std::move(description)), source_(std::move(source)) {
    what_ = "error " + toUtf8(intToText(number_)) + ": " + toUtf8(description_);
}

Error::Error(int32_t number) : Error(number, standardDescription(number)) {}

Error toError(std::exception_ptr p) {
    try {
        std::rethrow_exception(p);
    } catch (const Error& e) {
        return e;
    } catch (const std::exception& e) {
        return Error(5, fromUtf8(e.what()));
    } catch (...) {
        return Error(5);
    }
}

}  // namespace adr

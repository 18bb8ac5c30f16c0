// The GUIDs of the type library, defined once for the program.
#include <windows.h>

#include <initguid.h>

#include "kv_AdrBridge.h"

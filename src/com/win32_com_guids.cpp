// The GUIDs of the type library, defined once for the program.
#include <initguid.h>
#include <windows.h>

#include "kv_AdrBridge.h"

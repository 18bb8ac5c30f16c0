// The GUIDs of the type libraries, defined once for the program.
#include <windows.h>

#include <initguid.h>

#include "AdrBridgePost.h"
#include "kv_AdrBridge.h"

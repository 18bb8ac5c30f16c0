#pragma once
// Our post office, the object kv_Post of adrpost.exe: every object of the
// process receives every message posted through any of them (PostReceive,
// delivered after PostSend has returned); "IF_RUNNING" asks the objects
// registered under the target key and answers whether one of them was
// reached. No Windows header here.

#include <cstddef>

#include "com/win32_local_server.h"

struct _GUID;
struct ITypeInfo;

namespace adr::com {

struct PostOfficeContext {
    ITypeInfo* interfaceInfo;  // _kv_Post
    ITypeInfo* classInfo;      // the coclass kv_Post
    size_t maxSinks;
    ServerHold& hold;
};

// Makes a post-office object and hands out its interface iid; an HRESULT.
long createPostObject(const PostOfficeContext& context, const _GUID& iid, void** out);

// Serves the post office until its last object is gone (adrpost.exe).
void runPostOffice(std::chrono::milliseconds idleTimeout, size_t maxSinks);
void registerPostOffice(const std::filesystem::path& program);
void unregisterPostOffice();

}  // namespace adr::com

// Entry points of a loaded shared object. The system loader resolves a name
// on a handle through the object's whole dependency tree, so what it finds
// may belong to a library the object links against.
#pragma once

namespace sharedobject {

// The address of the function `name` when the object that `handle`
// (SDL_LoadObject's) names defines it itself, else null.
void* ownFunction(void* handle, const char* name);

}  // namespace sharedobject

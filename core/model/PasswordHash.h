// The stored form of a project password: a salted, iterated SHA-256, tagged so that a clear
// value written by older versions can still be told apart and verified.
#pragma once

#include <string>

#include "platform/pixels/Clock.h"

namespace lumetra {

// The hash of password with a fresh salt from random; empty for an empty password.
std::string HashProjectPassword(const std::string& password, IRandom& random);
bool IsPasswordHash(const std::string& stored);
// typed against a stored hash, or against a clear value from an older file.
bool CheckProjectPassword(const std::string& stored, const std::string& typed);

}  // namespace lumetra

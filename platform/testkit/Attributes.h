// Extended attributes of files for tests: one set and read by name, and a POSIX access list made
// as the system stores it (the value of system.posix_acl_access), so no ACL library is needed.
#pragma once

#include <errno.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::test {

// Sets attribute name of path (not through a link) to value: 0, or the errno (ENOTSUP where the
// file system keeps no such attributes).
inline int SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
  return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// The value of attribute name of path (not through a link); nullopt when it has none.
inline std::optional<std::string> Attribute(const std::string& path, const std::string& name) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(std::size_t(size), '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(std::size_t(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

// A named user's entry of an access list: the user's number and permission bits (4 read, 2
// write, 1 execute).
struct TAclUser {
  std::uint32_t Uid;
  std::uint16_t Permissions;
};

// The access list of a file whose owner, group and others have the permission bits given, and
// named users besides, as the value of system.posix_acl_access: version 2, then entries of
// (tag, permissions, id), little-endian, in the order of their tags; the mask grants what the
// group and the named users are granted.
inline std::string AccessAclValue(std::uint16_t owner, std::vector<TAclUser> users, std::uint16_t group,
                                  std::uint16_t other) {
  constexpr std::uint32_t kNoId = 0xFFFFFFFFu;
  std::string out;
  auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
  };
  auto entry = [&put](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  };
  std::sort(users.begin(), users.end(), [](const TAclUser& a, const TAclUser& b) { return a.Uid < b.Uid; });
  std::uint16_t mask = group;
  put(2, 4);
  entry(0x01, owner, kNoId);  // the owner
  for (const TAclUser& u : users) {
    entry(0x02, u.Permissions, u.Uid);  // a named user
    mask |= u.Permissions;
  }
  entry(0x04, group, kNoId);  // the group
  entry(0x10, mask, kNoId);   // the mask
  entry(0x20, other, kNoId);  // others
  return out;
}

}  // namespace lumetra::test

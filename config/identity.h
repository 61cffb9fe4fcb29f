#pragma once
// Who the program is. The identifier also names its folder under the local
// application-data folder.
namespace qiro::config {

inline constexpr const char* kProductName = "QIRO";
inline constexpr const char* kVersion = "1.2.0";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 2;
inline constexpr int kVersionPatch = 0;
inline constexpr const char* kIdentifier = "com.qiro.app";
inline constexpr const char* kPackageName = "app";
inline constexpr const char* kAuthors = "you";

}  // namespace qiro::config

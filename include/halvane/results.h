#pragma once

namespace Halvane {

// The result codes of every operation.

inline constexpr int RC_OK = 0;                       ///< Done, or nothing to do.
inline constexpr int RC_FAILED = 1;                   ///< A failure without a code of its own.
inline constexpr int RC_CANCELLED = 2;                ///< The cancel flag was set.
inline constexpr int RC_NO_DRIVE_SELECTED = 3;        ///< Call select_phone_drive first.
inline constexpr int RC_INVALID_DRIVE = 4;            ///< No such drive, or one of the wrong kind.
inline constexpr int RC_CREATE_FAILED = 5;            ///< A file or folder could not be written.
inline constexpr int RC_MAP_UPDATE_AVAILABLE = 6;     ///< The server has a newer map version.
inline constexpr int RC_SYSTEM_OFFLINE = 8;           ///< The user has switched to offline mode.
inline constexpr int RC_SERVER_FAILED = 9;            ///< Nothing usable came from the server.
inline constexpr int RC_FILE_SYSTEM_FAILED = 10;      ///< An operation on the drive failed.
inline constexpr int RC_UNZIP_FAILED = 11;            ///< A damaged or unsafe archive.
inline constexpr int RC_CONNECTIVITY_FAILED = 12;     ///< Tandrel is missing or did not start.
inline constexpr int RC_WRITE_PROTECTED = 13;         ///< The drive is read-only.
inline constexpr int RC_COPY_FAILED = 14;             ///< Copying onto the drive failed.
inline constexpr int RC_DRIVE_OFFLINE = 15;           ///< The drive went away.
inline constexpr int RC_PHONE_NOT_INITIALIZED = 16;   ///< No installer fits the phone.
inline constexpr int RC_INSTALL_ABORTED = 17;         ///< The phone stopped the install.
inline constexpr int RC_INSTALL_NOT_CONFIRMED = 18;   ///< The phone did not confirm the install.
inline constexpr int RC_VOICE_UPDATE_AVAILABLE = 19;  ///< The server has a newer voice.
inline constexpr int RC_INSTALL_NEEDS_USER = 21;  ///< The install must be finished on the phone.
inline constexpr int RC_INSTALL_TIMED_OUT = 22;   ///< The install took too long.
inline constexpr int RC_TARGET_EXISTS = 23;       ///< The new name of a file is taken.

/// Tandrel's own install failures are passed on one to one, as the codes of this range.
inline constexpr int RC_INSTALL_ERROR_FIRST = 101;
inline constexpr int RC_INSTALL_ERROR_LAST = 114;

}  // namespace Halvane

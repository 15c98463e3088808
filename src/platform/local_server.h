/// What a server for the user's own browser needs from the system: secrets from the system's
/// random source, the default browser opened on an address, and whether a listening socket
/// may take over an address that a closed connection still holds (on POSIX it may, and so a
/// restart on the same port works at once; on Windows that option would let another program
/// bind the same port, so it stays off).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

#ifdef _WIN32
inline constexpr bool kReuseListeningAddress = false;
#else
inline constexpr bool kReuseListeningAddress = true;
#endif

/// Fills `buffer` with `count` bytes from the system's cryptographic random source; raises a
/// `Failure` when the source cannot give them.
void FillRandom(unsigned char* buffer, std::size_t count);

/// Opens `url` in the user's default browser without waiting for it; false when no browser
/// could be started (the address is printed anyway).
bool OpenInBrowser(const std::string& url);

}  // namespace platform

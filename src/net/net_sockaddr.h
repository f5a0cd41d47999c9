#pragma once

// The system's socket address structures and their conversion to and from NetAddress, shared
// by the platform files of the socket seam.

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "net/net_platform.h"

namespace zelkora::net {

#ifdef _WIN32
using SockaddrLength = int;
#else
using SockaddrLength = socklen_t;
#endif

in_addr ToInAddr(const TIpv4& address);
// Fills storage for the address and gives the length of the structure used.
SockaddrLength ToSockaddr(const NetAddress& address, sockaddr_storage& storage);
// False for a family other than IPv4 and IPv6.
bool FromSockaddr(const sockaddr* raw, NetAddress& out);

// One setsockopt call, its failure in Windows socket numbering; each platform file has it.
std::int32_t SetOption(TSocketHandle handle, int level, int name, const void* value,
                       SockaddrLength size);

}  // namespace zelkora::net

#pragma once

// Another program's (or game's) UDP socket on loopback, which sends
// discovery announcements to a session's port as a game does, or anything
// else a test wants a session to hear.

#include "PeerSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A game's announcement: available, at an ENet port nobody needs here.
inline host::PeerAnnouncement gameAnnouncement(uint64_t peerID, const std::string& name,
                                               const std::string& sessionID = "skarvel.test")
{
    host::PeerAnnouncement a;
    a.peerID = peerID;
    a.sessionID = sessionID;
    a.displayName = name;
    a.port = 4000;
    a.available = true;
    return a;
}

class AnnouncingSocket {
public:
    // Sends from a port the kernel picks at the first send.
    AnnouncingSocket() = default;
    // Sends from `port` of `address` (host order), as a game's discovery
    // socket does from its port of the range; bound() says whether it got it.
    explicit AnnouncingSocket(uint16_t port, uint32_t address = INADDR_LOOPBACK)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(address);
        sa.sin_port = htons(port);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~AnnouncingSocket() { ::close(fd_); }
    AnnouncingSocket(const AnnouncingSocket&) = delete;
    AnnouncingSocket& operator=(const AnnouncingSocket&) = delete;

    bool bound() const { return bound_; }
    int fd() const { return fd_; }

    void send(const uint8_t* data, std::size_t size, uint16_t to) const
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(to);
        ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    void announce(const host::PeerAnnouncement& a, uint16_t to) const
    {
        const auto bytes = host::encodePeerAnnouncement(a);
        send(bytes.data(), bytes.size(), to);
    }

private:
    int fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    bool bound_ = false;
};

#pragma once

// A program holding ENet links to a game's ENet port, on loopback.

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A program holding ENet links to a game's ENet port: `sources` ENet hosts of
// its own on 127.0.0.1 (a port each), each keeping `linksEach` links and
// dialling again as soon as one ends (unless told not to). Its links ask for
// nothing, or each asks for a race once, with an id of its own.
class LinkHolder {
public:
    LinkHolder(uint16_t to, int sources, int linksEach, bool ask) : ask_(ask)
    {
        ENetAddress local{};
        local.host = htonl(INADDR_LOOPBACK);
        target_.host = htonl(INADDR_LOOPBACK);
        target_.port = to;
        for (int i = 0; i < sources; ++i) {
            ENetHost* host = enet_host_create(&local, std::size_t(linksEach), 2, 0, 0);
            if (!host) continue;
            hosts_.push_back(host);
            for (int j = 0; j < linksEach; ++j) enet_host_connect(host, &target_, 2, 0);
        }
    }
    ~LinkHolder()
    {
        for (ENetHost* host : hosts_) enet_host_destroy(host);
    }
    LinkHolder(const LinkHolder&) = delete;
    LinkHolder& operator=(const LinkHolder&) = delete;

    void service()
    {
        for (ENetHost* host : hosts_) {
            ENetEvent event;
            for (int n = 0; n < 64 && enet_host_service(host, &event, 0) > 0; ++n) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) {
                    ++linksMade;
                    ++linksUp;
                    event.peer->data = this;
                    if (ask_) ask(event.peer);
                } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                    // (A connection that never came up ends too.)
                    if (event.peer->data) --linksUp;
                    event.peer->data = nullptr;
                    if (redial) enet_host_connect(host, &target_, 2, 0);
                } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    const ENetPacket* p = event.packet;
                    if (p->dataLength == 2 && p->data[0] == 1 && p->data[1] == 3) ++declined;
                    enet_packet_destroy(event.packet);
                }
            }
        }
    }

    // Gone without a word: its hosts are closed, and nothing is sent.
    void vanish()
    {
        for (ENetHost* host : hosts_) enet_host_destroy(host);
        hosts_.clear();
    }

    bool redial = true;
    int linksMade = 0;  // every link that came up
    int linksUp = 0;    // those up now
    int declined = 0;   // the answers "no" its links heard
    std::vector<std::string> asked;  // the ids its links asked with, in order

private:
    void ask(ENetPeer* peer)
    {
        const uint64_t id = 700001 + asked.size();
        asked.push_back(std::to_string(id));
        const std::string session = "skarvel.test", name = "Holder";
        std::vector<uint8_t> m = {1, 1};   // a control message: a request
        for (int i = 7; i >= 0; --i) m.push_back(uint8_t(id >> (8 * i)));
        m.push_back(uint8_t(session.size()));
        m.insert(m.end(), session.begin(), session.end());
        m.push_back(uint8_t(name.size()));
        m.insert(m.end(), name.begin(), name.end());
        enet_peer_send(peer, 0, enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
    }

    ENetAddress target_{};
    bool ask_ = false;
    std::vector<ENetHost*> hosts_;
};

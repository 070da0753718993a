/*
 * Forwards the transfer side's session calls to the client that CurrentClient() returns at that
 * moment, keeping no client or other state here between calls.
 */
#include "outside/wirelink/session.h"

#include "outside/wirelink/client.h"

namespace wirelink::detail {

int SelfId() { return CurrentClient().SelfId(); }

bool SendToPeer(int peerId, const std::string& channel, const std::string& payload) {
    return CurrentClient().SendToPeer(peerId, channel, payload);
}

void SetPeerHandler(const std::string& channel, PeerHandler handler) {
    CurrentClient().SetPeerHandler(channel, std::move(handler));
}

void SetPeerUnreachableHandler(const std::string& channel, PeerUnreachableHandler handler) {
    CurrentClient().SetPeerUnreachableHandler(channel, std::move(handler));
}

bool IsFriend(int userId) {
    Client& client = CurrentClient();
    const int group = client.DefaultGroup();
    // A default group of 0 counts as having no friend list, so nobody is a friend then and Members
    // is not asked.
    return group != 0 && client.Members(group).count(userId) != 0;
}

std::string RelayHost() { return CurrentClient().RelayHost(); }
int RelayPort() { return CurrentClient().RelayPort(); }
std::string UserDataDir() { return CurrentClient().UserDataDir(); }

}  // namespace wirelink::detail

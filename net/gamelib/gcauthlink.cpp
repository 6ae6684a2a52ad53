// The authentication server's link over a TCP socket (msgsocket.h).
#include "net/gamelib/gcauthint.h"

#include "net/msg/msgsocket.h"

#include "base/os/core/err.h"

namespace {

// Adapts a message socket to the link interface of the authentication channel. The constructor
// starts the connection, Update polls the socket and maps its state to a link state, and the
// destructor destroys the socket, so the Transport pointer must not outlive the link.
class CGcSocketLink : public CGcLink {
public:
    explicit CGcSocketLink(const NetAddr& addr) : m_socket(MsgSocketConnect(addr)) {}
    ~CGcSocketLink() override { MsgSocketDestroy(m_socket); }

    GcLinkState Update() override {
        switch (MsgSocketUpdate(m_socket)) {
        case MSG_SOCKET_STATE_CONNECTING:
            return GC_LINK_CONNECTING;
        case MSG_SOCKET_STATE_CONNECTED:
            return GC_LINK_OPEN;
        case MSG_SOCKET_STATE_CLOSED:
            return GC_LINK_CLOSED;
        }
        // Every case above returns, so only a state outside those three gets here.
        FATAL("No valid case for switch variable 'state'");
    }

    IMsgTransport* Transport() override { return MsgSocketGetTransport(m_socket); }

private:
    MsgSocket* const m_socket;
};

} // namespace

CGcLink* IGcAuthOpenSocketLink(const NetAddr& addr, void*) {
    return new CGcSocketLink(addr);
}

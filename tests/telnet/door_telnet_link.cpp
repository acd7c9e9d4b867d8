/*
 * Builds a connected TCP pair within one thread, the door's code on one end and the test on the
 * other. Receive pushes a block through TelnetReceive, SendCommand writes a command, and TakeSent
 * collects what the door's end has sent. Callers check ok() after construction, since a failed
 * step just returns early and leaves peer_ negative.
 */
#include "door_telnet_link.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <cstring>

#include "support/loopback.h"
#include "telnet.h"
#include "telnet_filter_run.h"
#include "winsock_services.h"

namespace telnet_test {
namespace {

using trovanda::test::CloseDescriptor;
using trovanda::test::LoopbackListener;
using trovanda::test::ReadUntil;

// Sent by the test after the door's own bytes; no telnet reply contains it.
constexpr std::string_view kEndMarker = "\n<end of what the door sent>\n";

} // namespace

DoorTelnetLink::DoorTelnetLink() : session_(std::make_unique<NodeSession>()) {
    std::memset(session_.get(), 0, sizeof(NodeSession));
    // Zeroing alone would leave 0, which is a valid descriptor number, so the no-socket value is
    // set explicitly.
    session_->socket = INVALID_SOCKET;
    WSADATA data;
    if (WSAStartup(0x0101, &data) != 0)
        return;
    started_ = true;
    LoopbackListener listener;
    if (!listener.ok())
        return;
    door_ = socket(AF_INET, SOCK_STREAM, 0);
    if (door_ == INVALID_SOCKET)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(listener.port()));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(door_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return;
    int on = 1;
    setsockopt(door_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The kernel completes the handshake from the listen queue, so connect could return before
    // this accept on the same thread. The listener closes on return; the accepted connection
    // outlives it.
    peer_ = listener.Accept(2000);
    session_->socket = door_;
}

DoorTelnetLink::~DoorTelnetLink() {
    CloseDescriptor(peer_);
    if (door_ != INVALID_SOCKET)
        closesocket(door_);
    if (started_)
        WSACleanup();
}

void DoorTelnetLink::Start(int width, int height, int terminalTypeEnabled) {
    StartTelnetState(*session_, width, height, terminalTypeEnabled);
}

std::string DoorTelnetLink::Receive(std::string_view block) {
    return FilterFenced(telnet(), block, [this](char* buffer, DoorInt length) {
        return TelnetReceive(&telnet(), buffer, length);
    });
}

void DoorTelnetLink::SendCommand(const std::string& text) {
    EXPECT_EQ(SendText(door_, text.c_str()), 1) << lastErrorText;
}

std::string DoorTelnetLink::TakeSent() {
    if (!ok()) {
        ADD_FAILURE() << "the door's socket is not connected";
        return {};
    }
    // TCP keeps order, so once the marker arrives everything the door sent earlier has arrived
    // too, and a door that sent nothing gives an empty text instead of a timeout.
    SendBytes(door_, kEndMarker.data(), static_cast<DoorInt>(kEndMarker.size()));
    std::optional<std::string> sent = ReadUntil(peer_, kEndMarker, 2000);
    if (!sent) {
        ADD_FAILURE() << "what the door sent did not arrive within 2 s";
        return {};
    }
    return *sent;
}

} // namespace telnet_test

#include "search_connection.h"

#include "configuration.h"
#include "frames.h"
#include "host_commands.h"
#include "search_end.h"
#include "search_messages.h"
#include "telnet.h"
#include "text_buffers.h"
#include "winsock_services.h"

enum {
    kLogLineSize = 256, // "connected to " and a server name
};

void ChooseTarget(NodeSession DOOR_FAR* session, char DOOR_FAR* name) {
    if (doorConfig.proxyAddress[0] != 0) {
        session->proxyLoginPending = 1;
        CopyText(name, doorConfig.proxyAddress, kServerSize);
        return;
    }
    session->proxyLoginPending = 0;
    CopyText(name, session->settings.server, kServerSize);
    DoorLong port = CutPortFromName(name);
    session->serverPort = htons((u_short)(port & 0xFFFF));
}

void FindServerAddress(NodeSession DOOR_FAR* session, const char DOOR_FAR* name) {
    session->serverAddress.sin_addr.s_addr = inet_addr(name);
    if (session->serverAddress.sin_addr.s_addr != INADDR_NONE) {
        SendStep(session->transferWindow, MSG_CONNECT);
        return;
    }
    CopyText(lastErrorText, "looking up host name", kLastErrorTextSize);
    ShowText(session, kFrameProgressDigits, lastErrorText);
    session->resolveTask = WSAAsyncGetHostByName(session->transferWindow, MSG_LOOKUP_DONE, name,
                                                 session->hostEntryBuffer, kHostEntrySize);
    if (session->resolveTask == 0)
        FailSearch(session, "Error %s while resolving address", WSAGetLastError());
}

void HandleLookupDone(NodeSession DOOR_FAR* session, HWND window, WPARAM wParam, LPARAM lParam) {
    // Only the answer to the look-up the node is waiting for counts; a cancelled or replaced
    // look-up must not connect a search that has ended or overwrite a newer search's socket.
    if (session->resolveTask == 0 || (HANDLE)wParam != session->resolveTask)
        return;
    session->resolveTask = 0;
    DoorLong error = WSAGETASYNCERROR(lParam);
    const struct hostent DOOR_FAR* entry = (const struct hostent DOOR_FAR*)session->hostEntryBuffer;
    if (error == 0 && (entry->h_addr_list == 0 || entry->h_addr_list[0] == 0))
        error = WSANO_DATA;
    if (error != 0) {
        FailSearch(session, "Error %s while resolving address", error);
        return;
    }
    CopyBytes((char DOOR_FAR*)&session->serverAddress.sin_addr, entry->h_addr_list[0], 4);
    SendStep(window, MSG_CONNECT);
}

void ConnectionFailed(NodeSession DOOR_FAR* session, DoorLong error) {
    FailSearch(session, "Error %s occurred while connecting socket", error);
}

void Connect(NodeSession DOOR_FAR* session, HWND window) {
    session->resolveTask = 0;
    if (session->finished)
        return; // the search ended while its address was being found
    ReleaseConnection(session);
    session->socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (session->socket == INVALID_SOCKET) {
        FailSearch(session, "Error %s occurred while creating socket", WSAGetLastError());
        return;
    }
    SetOutOfBandInline(session->socket);
    session->serverAddress.sin_family = AF_INET;
    session->serverAddress.sin_port =
        session->proxyLoginPending ? doorConfig.proxyPort : session->serverPort;
    ShowText(session, kFrameProgressDigits, "connecting");
    WSAAsyncSelect(session->socket, window, MSG_SOCKET_EVENT, FD_READ | FD_CONNECT | FD_CLOSE);
    if (connect(session->socket, (const struct sockaddr DOOR_FAR*)&session->serverAddress,
                sizeof session->serverAddress) != SOCKET_ERROR)
        return;
    // A connect that fails at once (an address or port no connection can have) posts no
    // FD_CONNECT: without this the search would wait for ever. WSAEWOULDBLOCK alone means the
    // connection is under way (in Windows Sockets 1.1 WSAEINPROGRESS is another blocking call).
    DoorLong error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK)
        ConnectionFailed(session, error);
}

void ConnectionMade(NodeSession DOOR_FAR* session) {
    if (!session->textMode)
        SendFrame(session->hostWindow, kFrameProgressDigits, "logging in");
    char line[kLogLineSize];
    CopyText(line, "connected to ", kLogLineSize);
    AppendText(line, session->settings.server, kLogLineSize);
    HostLog(session->hostWindow, line);
}

DoorInt ReceiveText(NodeSession DOOR_FAR* session, char DOOR_FAR* block) {
    int received = recv(session->socket, block, kReceiveSize, 0);
    if (received == SOCKET_ERROR) {
        DoorLong error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) // then there was nothing to read; a later FD_READ brings it
            FailSearch(session, "Error %s from the recv() function", error);
        return 0;
    }
    if (received == 0) {
        EndSearch(session, kEndServerClosed);
        return 0;
    }
    DoorInt length = TelnetReceive(&session->telnet, block, received);
    if (length <= 0)
        return 0;
    block[length] = 0;
    return length;
}

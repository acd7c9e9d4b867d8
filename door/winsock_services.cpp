/*
 * Starts and stops Windows Sockets, sends bytes on a socket and turns error codes into short
 * names. The operations return 1 for success and 0 for failure, and a failure leaves its message
 * in the shared lastErrorText. Where the message names a cause, the code comes from
 * WSAGetLastError and passes through SocketErrorName. StartWinsock has to succeed before the other
 * socket calls can work.
 */
#include "winsock_services.h"

#include "text_buffers.h"

// Empty until the first failure. Success does not clear it, so it describes a call here only right
// after that call returned 0.
char lastErrorText[kLastErrorTextSize];

// Windows Sockets error codes that have a constant of their own, by the constant's name less its
// WSAE / WSA prefix. Every other code of 10001..10112 is named by its distance from 10000.
struct NamedSocketError {
    DoorLong code;
    const char* name;
};

// Searched from the top by full code, so the order of the rows is free. 10103 and 10111 share a
// name, so a name does not always lead back to one code.
static const NamedSocketError kNamedSocketErrors[] = {
    {10004, "INTR"},
    {10009, "BADF"},
    {10013, "ACCES"},
    {10014, "FAULT"},
    {10022, "INVAL"},
    {10024, "MFILE"},
    {10035, "WOULDBLOCK"},
    {10036, "INPROGRESS"},
    {10037, "ALREADY"},
    {10038, "NOTSOCK"},
    {10039, "DESTADDRREQ"},
    {10040, "MSGSIZE"},
    {10041, "PROTOTYPE"},
    {10042, "NOPROTOOPT"},
    {10043, "PROTONOSUPPORT"},
    {10044, "SOCKTNOSUPPORT"},
    {10045, "OPNOTSUPP"},
    {10046, "PFNOSUPPORT"},
    {10047, "AFNOSUPPORT"},
    {10048, "ADDRINUSE"},
    {10049, "ADDRNOTAVAIL"},
    {10050, "NETDOWN"},
    {10051, "NETUNREACH"},
    {10052, "NETRESET"},
    {10053, "CONNABORTED"},
    {10054, "CONNRESET"},
    {10055, "NOBUFS"},
    {10056, "ISCONN"},
    {10057, "NOTCONN"},
    {10058, "SHUTDOWN"},
    {10059, "TOOMANYREFS"},
    {10060, "TIMEDOUT"},
    {10061, "CONNREFUSED"},
    {10062, "LOOP"},
    {10063, "NAMETOOLONG"},
    {10064, "HOSTDOWN"},
    {10065, "HOSTUNREACH"},
    {10066, "NOTEMPTY"},
    {10067, "PROCLIM"},
    {10068, "USERS"},
    {10069, "DQUOT"},
    {10070, "STALE"},
    {10071, "REMOTE"},
    {10091, "SYSNOTREADY"},
    {10092, "VERNOTSUPPORTED"},
    {10093, "NOTINITIALISED"},
    {10101, "DISCON"},
    {10102, "NOMORE"},
    {10103, "CANCELLED"},
    {10104, "INVALIDPROCTABLE"},
    {10105, "INVALIDPROVIDER"},
    {10106, "PROVIDERFAILEDINIT"},
    {10107, "SYSCALLFAILURE"},
    {10108, "SERVICE_NOT_FOUND"},
    {10109, "TYPE_NOT_FOUND"},
    {10110, "NO_MORE"},
    {10111, "CANCELLED"},
    {10112, "REFUSED"},
};

// The look-up errors 11000..11004.
static const char* const kHostErrorNames[] = {"0", "HOST_NOT_FOUND", "TRY_AGAIN", "NO_RECOVERY",
                                              "NO_DATA"};

// Decimal names of the unnamed codes of the first range: "1" .. "112".
static const char* const kNumberNames[] = {
    "",    "1",   "2",   "3",   "4",   "5",   "6",   "7",   "8",   "9",   "10",  "11",  "12",
    "13",  "14",  "15",  "16",  "17",  "18",  "19",  "20",  "21",  "22",  "23",  "24",  "25",
    "26",  "27",  "28",  "29",  "30",  "31",  "32",  "33",  "34",  "35",  "36",  "37",  "38",
    "39",  "40",  "41",  "42",  "43",  "44",  "45",  "46",  "47",  "48",  "49",  "50",  "51",
    "52",  "53",  "54",  "55",  "56",  "57",  "58",  "59",  "60",  "61",  "62",  "63",  "64",
    "65",  "66",  "67",  "68",  "69",  "70",  "71",  "72",  "73",  "74",  "75",  "76",  "77",
    "78",  "79",  "80",  "81",  "82",  "83",  "84",  "85",  "86",  "87",  "88",  "89",  "90",
    "91",  "92",  "93",  "94",  "95",  "96",  "97",  "98",  "99",  "100", "101", "102", "103",
    "104", "105", "106", "107", "108", "109", "110", "111", "112",
};

const char* SocketErrorName(DoorLong code) {
    if (code >= 10001 && code <= 10112) {
        for (DoorInt i = 0; i < (DoorInt)(sizeof kNamedSocketErrors / sizeof kNamedSocketErrors[0]);
             ++i) {
            if (kNamedSocketErrors[i].code == code)
                return kNamedSocketErrors[i].name;
        }
        // No row matched, so the distance is the name: 10005 gives index 5, "5". The range starts
        // at 10001, which keeps the empty entry 0 out of reach.
        return kNumberNames[code - 10000];
    }
    if (code >= 11000 && code <= 11004)
        return kHostErrorNames[code - 11000];
    return "";
}

DoorInt StartWinsock() {
    WSADATA data;
    // WSAStartup returns its error directly, and WSAGetLastError cannot be relied on before it has
    // succeeded; the message therefore carries no code. data must be supplied but is not read.
    if (WSAStartup(0x0101, &data) == 0)
        return 1;
    CopyText(lastErrorText, "Could not initialise Windows Socket DLL", kLastErrorTextSize);
    return 0;
}

DoorInt StopWinsock() {
    // Under Windows Sockets 1.1 a blocking call may still be pending when this runs, and
    // WSACleanup would fail while it is; it is cancelled first.
    if (WSAIsBlocking())
        WSACancelBlockingCall();
    if (WSACleanup() == 0)
        return 1;
    wsprintf(lastErrorText, "WSACleanup() caused error %s", SocketErrorName(WSAGetLastError()));
    return 0;
}

DoorInt SendBytes(DoorSocket socket, const char DOOR_FAR* bytes, DoorInt length) {
    // Having no socket counts as success: nothing is sent and lastErrorText keeps its earlier
    // message.
    if (socket == INVALID_SOCKET)
        return 1;
    if (send(socket, bytes, length, 0) != SOCKET_ERROR)
        return 1;
    // The error code is fetched while the arguments are evaluated, before wsprintf runs and could
    // disturb it. wsprintf is given no buffer size, so the message must fit by its length: the
    // longest name, PROVIDERFAILEDINIT, makes 49 characters.
    wsprintf(lastErrorText, "Error %s from the send() function",
             SocketErrorName(WSAGetLastError()));
    return 0;
}

DoorInt SendText(DoorSocket socket, const char DOOR_FAR* text) {
    // The length leaves out the terminator, so the zero byte is not sent.
    return SendBytes(socket, text, TextLength(text));
}

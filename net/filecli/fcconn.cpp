// The file client's connection: host lookup, TCP connect, the link's key
// agreement, the greeting, requests out and packets in.
//
// Rules that keep it bounded:
// - The connect (lookup, TCP connect, key agreement and greeting) completes
//   within the connect time; while the server owes an answer, a byte comes
//   at least every stall time. Either limit ends the connection.
// - The server answers requests in order, each with MISSING or with BEGIN,
//   DATA of exactly the announced bytes and END. BEGIN must name the head
//   request and announce the manifest's size for it; DATA beyond it, an END
//   short of it, a packet out of turn or one the reader refuses break the
//   connection, and the object the server was sending loses a try.
// - At most the configured window of requests is outstanding, and no more
//   than FILE_CLI_WINDOW_BYTES of them (one always may go); none goes out
//   while the writer has FILE_CLI_WRITER_BYTES waiting.
// - A connection that fails costs a back-off that doubles; too many in a
//   row without an object coming whole give up everything queued.
#include "net/filecli/filecliint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <utility>

namespace {

// What one TArray reservation of an arriving object takes at most; the rest
// grows as the bytes really come.
constexpr uint32_t RECEIVE_RESERVE_MAX = 16u << 20;

void IReleaseLookup(FileCliLookup* lookup) {
    if (lookup->refs.fetch_sub(1) == 1)
        delete lookup;
}

// On the lookup thread.
void IOnLookedUp(void* param, const char16_t[], unsigned count, const NetAddr addresses[]) {
    FileCliLookup* const lookup = static_cast<FileCliLookup*>(param);
    if (count) {
        lookup->found = true;
        lookup->addr = addresses[0];
    }
    lookup->done.store(true);
    IReleaseLookup(lookup);
}

void IAbandonLookup(FileCli* cli) {
    if (!cli->lookup)
        return;
    IReleaseLookup(cli->lookup);
    cli->lookup = nullptr;
}

bool IsTimeUp(uint32_t nowMs, uint32_t sinceMs, uint32_t limitMs) {
    return nowMs - sinceMs >= limitMs;
}

void IOpenSocket(FileCli* cli, const NetAddr& addr) {
    const uint32_t elapsed = cli->nowMs - cli->connStartMs;
    const uint32_t left = elapsed < cli->connectTimeoutMs ? cli->connectTimeoutMs - elapsed : 1;
    cli->socket = MsgSocketConnect(addr, left);
    cli->conn = FILE_CLI_CONN_CONNECT;
}

void IStartConnect(FileCli* cli) {
    cli->connStartMs = cli->nowMs;
    if (cli->numeric) {
        IOpenSocket(cli, cli->addr);
        return;
    }
    // A name is looked up at every connect, so that a change of the
    // server's addresses reaches the next one.
    cli->lookup = new FileCliLookup;
    cli->conn = FILE_CLI_CONN_LOOKUP;
    AddrLookupHost(nullptr, IOnLookedUp, cli->host, FILE_CLI_DEFAULT_PORT, cli->lookup);
}

// Queues a packet; the update writes what an update queued in one piece.
void IQueuePacket(FileCli* cli, uint16_t type, const void* payload, uint32_t bytes) {
    FcWriterAdd(&cli->sender, type, payload, bytes, &cli->sendWork);
}

void IFlushPackets(FileCli* cli) {
    if (!cli->sendWork.Count())
        return;
    MsgLinkWrite(&cli->link, cli->sendWork.Data(), cli->sendWork.Count());
    cli->sendWork.Clear();
}

void IOpenLink(FileCli* cli) {
    MsgLinkOpenClient(&cli->link, MsgSocketGetTransport(cli->socket), "FileCli");
    cli->linkOpen = true;
    FcReaderInit(&cli->reader, FC_SIDE_SERVER);
    FcWriterInit(&cli->sender);
    cli->sendWork.Clear();
    const FcHello hello = {FC_PROTOCOL_VERSION, cli->build};
    uint8_t payload[FC_HELLO_BYTES];
    FcHelloEncode(hello, payload);
    IQueuePacket(cli, FC_MSG_HELLO, payload, sizeof(payload));
    IFlushPackets(cli);
    cli->conn = FILE_CLI_CONN_HELLO;
    cli->lastRecvMs = cli->nowMs;
}

// Marks the connection broken by the server's fault; the update drops it.
bool IBreak(FileCli* cli, const char reason[]) {
    if (!cli->broken) {
        LogPrintA(1, "FileCli: %s", reason);
        cli->broken = true;
        // The server owed the head request and broke the rules meanwhile.
        cli->blameHead = cli->outstanding.Count() != 0;
    }
    return false;
}

bool IProtocolError(FileCli* cli, FcError error) {
    LogPrintA(1, "FileCli: protocol error: %s", FcErrorGetText(error));
    return IBreak(cli, "the server broke the protocol");
}

// The size the head request's object must have; what BEGIN announces for
// the manifest is bounded by its kind alone.
bool IsAnnouncedRight(const FileCli* cli, const FileCliRequest& head, uint32_t bytes) {
    switch (head.kind) {
    case FC_KIND_MANIFEST:
        return true;
    case FC_KIND_FILE:
        return bytes == cli->manifest.entries[head.index].storedBytes;
    case FC_KIND_PROGRAM:
        return bytes == cli->manifest.programBytes;
    default:
        ASSERT(!"No valid case for switch variable 'head.kind'");
        return false;
    }
}

bool IsHeadObject(FileCli* cli, const FcObject& object) {
    const FileCliRequest& head = cli->outstanding[0];
    if (object.kind != head.kind)
        return false;
    if (head.kind != FC_KIND_FILE)
        return true;
    const FcManifestEntry& entry = cli->manifest.entries[head.index];
    return object.fileId == entry.fileId && object.stream == entry.stream;
}

bool IsCounted(const FileCli* cli, const FileCliRequest& request) {
    if (request.kind == FC_KIND_FILE)
        return cli->entryCounted[request.index] != 0;
    return request.kind == FC_KIND_PROGRAM && cli->programCounted;
}

// The head request leaves the window, answered or failed.
FileCliRequest IPopHead(FileCli* cli, bool answered) {
    const FileCliRequest head = cli->outstanding.Pop();
    if (head.kind == FC_KIND_FILE) {
        ASSERT(cli->outstandingFiles);
        --cli->outstandingFiles;
        cli->outstandingBytes -= cli->manifest.entries[head.index].storedBytes;
    } else if (head.kind == FC_KIND_PROGRAM) {
        cli->outstandingBytes -= cli->manifest.programBytes;
    } else {
        cli->manifestAsked = false;
    }
    // An answer is progress: the failures in a row start again.
    if (answered)
        cli->connFailures = 0;
    return head;
}

bool IOnHelloReply(FileCli* cli, const FcPacket& packet) {
    FcHelloReply reply;
    const FcError error = FcHelloReplyDecode(packet, &reply);
    if (error)
        return IProtocolError(cli, error);
    if (reply.status != FC_STATUS_OK || reply.version != FC_PROTOCOL_VERSION) {
        LogPrintA(1, "FileCli: the server refused the greeting (version %u, status %u)", reply.version,
                  reply.status);
        return IBreak(cli, "greeting refused");
    }
    cli->conn = FILE_CLI_CONN_READY;
    cli->idleSinceMs = cli->nowMs;
    return true;
}

bool IOnBegin(FileCli* cli, const FcPacket& packet) {
    FcBegin begin;
    const FcError error = FcBeginDecode(packet, &begin);
    if (error)
        return IProtocolError(cli, error);
    if (cli->receiving || !cli->outstanding.Count() || !IsHeadObject(cli, begin.object))
        return IBreak(cli, "an object out of turn");
    if (!IsAnnouncedRight(cli, cli->outstanding[0], begin.bytes))
        return IBreak(cli, "an object of another size than the manifest's");
    cli->receiving = true;
    cli->receiveBytes = begin.bytes;
    cli->received.Clear();
    cli->received.Reserve(begin.bytes < RECEIVE_RESERVE_MAX ? begin.bytes : RECEIVE_RESERVE_MAX);
    return true;
}

bool IOnData(FileCli* cli, const FcPacket& packet) {
    if (!cli->receiving)
        return IBreak(cli, "data out of turn");
    if ((uint64_t)cli->received.Count() + packet.bytes > cli->receiveBytes)
        return IBreak(cli, "more data than announced");
    cli->received.AddRange(packet.payload, packet.bytes);
    if (IsCounted(cli, cli->outstanding[0]))
        cli->bytesDone += packet.bytes;
    return true;
}

bool IOnEnd(FileCli* cli) {
    if (!cli->receiving)
        return IBreak(cli, "an end out of turn");
    if (cli->received.Count() != cli->receiveBytes)
        return IBreak(cli, "an object ended short");
    cli->receiving = false;
    // The manifest is progress only once it decodes.
    const FileCliRequest head = IPopHead(cli, cli->outstanding[0].kind != FC_KIND_MANIFEST);
    TArray<uint8_t> bytes = std::move(cli->received);
    if (head.kind == FC_KIND_MANIFEST)
        IFileCliOnManifest(cli, &bytes);
    else
        IFileCliHandOver(cli, head, &bytes);
    return !cli->broken;
}

bool IOnMissing(FileCli* cli, const FcPacket& packet) {
    FcObject object;
    const FcError error = FcObjectDecode(packet, &object);
    if (error)
        return IProtocolError(cli, error);
    if (cli->receiving || !cli->outstanding.Count() || !IsHeadObject(cli, object))
        return IBreak(cli, "a missing object out of turn");
    const FileCliRequest head = IPopHead(cli, cli->outstanding[0].kind != FC_KIND_MANIFEST);
    if (head.kind == FC_KIND_MANIFEST)
        return IBreak(cli, "the server has no manifest");
    LogPrintA(1, "FileCli: the server lacks object %u:0x%x:0x%x", object.kind, object.fileId, object.stream);
    IFileCliFailTry(cli, head);
    return true;
}

bool IOnPacket(FileCli* cli, const FcPacket& packet) {
    if (cli->conn == FILE_CLI_CONN_HELLO) {
        if (packet.type != FC_MSG_HELLO_REPLY)
            return IBreak(cli, "no greeting");
        return IOnHelloReply(cli, packet);
    }
    switch (packet.type) {
    case FC_MSG_BEGIN:
        return IOnBegin(cli, packet);
    case FC_MSG_DATA:
        return IOnData(cli, packet);
    case FC_MSG_END:
        return IOnEnd(cli);
    case FC_MSG_MISSING:
        return IOnMissing(cli, packet);
    default:
        return IBreak(cli, "a packet out of turn");
    }
}

// The link's deciphered bytes.
bool IOnBytes(void* param, const uint8_t data[], uint32_t bytes) {
    FileCli* const cli = static_cast<FileCli*>(param);
    cli->lastRecvMs = cli->nowMs;
    cli->rateBytes += bytes;
    while (bytes && !cli->broken) {
        uint32_t used = 0;
        FcPacket packet;
        const FcReadStatus status = FcReaderFeed(&cli->reader, data, bytes, &used, &packet);
        ASSERT(used <= bytes);
        data += used;
        bytes -= used;
        if (status == FC_READ_ERROR)
            return IProtocolError(cli, FcReaderGetError(&cli->reader));
        if (status == FC_READ_PACKET && !IOnPacket(cli, packet))
            return false;
    }
    return !cli->broken;
}

uint32_t IRequestBytes(const FileCli* cli, const FileCliRequest& request) {
    if (request.kind == FC_KIND_FILE)
        return cli->manifest.entries[request.index].storedBytes;
    return request.kind == FC_KIND_PROGRAM ? cli->manifest.programBytes : 0;
}

// The next request to send, not taken yet; false when there is none.
bool IPeekRequest(FileCli* cli, FileCliRequest* request) {
    if (!cli->manifestReady) {
        *request = {FC_KIND_MANIFEST, 0};
        return !cli->manifestAsked;
    }
    if (cli->program == FILE_CLI_PROG_WANTED) {
        *request = {FC_KIND_PROGRAM, 0};
        return true;
    }
    TFifo<uint32_t>* const queues[] = {&cli->requeue, &cli->urgent, &cli->normal};
    for (TFifo<uint32_t>* queue : queues) {
        if (queue->Count()) {
            *request = {FC_KIND_FILE, (*queue)[0]};
            return true;
        }
    }
    return false;
}

void ITakeRequest(FileCli* cli, const FileCliRequest& request) {
    switch (request.kind) {
    case FC_KIND_MANIFEST:
        cli->manifestAsked = true;
        break;
    case FC_KIND_PROGRAM:
        cli->program = FILE_CLI_PROG_REQUESTED;
        break;
    case FC_KIND_FILE: {
        TFifo<uint32_t>* const queue = cli->requeue.Count()  ? &cli->requeue
                                       : cli->urgent.Count() ? &cli->urgent
                                                             : &cli->normal;
        const uint32_t index = queue->Pop();
        ASSERT(index == request.index);
        ASSERT(cli->entryState[index] == FILE_CLI_ENTRY_WANTED);
        cli->entryState[index] = FILE_CLI_ENTRY_REQUESTED;
        ++cli->outstandingFiles;
        break;
    }
    default:
        ASSERT(!"No valid case for switch variable 'request.kind'");
    }
}

void IStartRateWindow(FileCli* cli) {
    cli->rateStartMs = cli->nowMs;
    cli->rateBytes = 0;
}

// At the end of each rate window during which an answer was owed: false
// when the server sent too little in it.
bool IsRateKept(FileCli* cli) {
    if (!IsTimeUp(cli->nowMs, cli->rateStartMs, cli->rateWindowMs))
        return true;
    const bool kept = cli->rateBytes >= cli->minRateBytes;
    if (!kept)
        LogPrintA(1, "FileCli: %llu bytes in %u ms, fewer than the least of %u",
                  (unsigned long long)cli->rateBytes, cli->nowMs - cli->rateStartMs, cli->minRateBytes);
    IStartRateWindow(cli);
    return kept;
}

// Takes the requests the window allows and queues their GETs.
void ITakeRequests(FileCli* cli) {
    if (cli->paused)
        return;
    FileCliRequest request;
    while (cli->outstanding.Count() < cli->window && IPeekRequest(cli, &request)) {
        const uint64_t bytes = IRequestBytes(cli, request);
        if (cli->outstanding.Count() && cli->outstandingBytes + bytes > FILE_CLI_WINDOW_BYTES)
            break;
        if (IFileCliWriterQueuedBytes(cli->writer) >= FILE_CLI_WRITER_BYTES)
            break;
        ITakeRequest(cli, request);
        if (!cli->outstanding.Count()) {
            cli->lastRecvMs = cli->nowMs; // the stall time counts from the first request
            IStartRateWindow(cli);
        }
        cli->outstanding.Push(request);
        cli->outstandingBytes += bytes;
        FcObject object = {request.kind, 0, 0};
        if (request.kind == FC_KIND_FILE) {
            object.fileId = cli->manifest.entries[request.index].fileId;
            object.stream = cli->manifest.entries[request.index].stream;
        }
        uint8_t payload[FC_OBJECT_BYTES];
        FcObjectEncode(object, payload);
        IQueuePacket(cli, FC_MSG_GET, payload, sizeof(payload));
        // The manifest comes alone: the files need it first.
        if (request.kind == FC_KIND_MANIFEST)
            break;
    }
}

const char* ISocketErrorText(MsgSocketError error) {
    switch (error) {
    case MSG_SOCKET_ERROR_CONNECT_TIMEOUT:
        return "the connect timed out";
    case MSG_SOCKET_ERROR_PEER_CLOSED:
        return "the server closed the connection";
    case MSG_SOCKET_ERROR_RESET:
        return "the connection was reset";
    case MSG_SOCKET_ERROR_OVERRUN:
        return "the server sent more than is read";
    default:
        return "the connect failed";
    }
}

void IUpdateLookup(FileCli* cli) {
    if (!cli->lookup->done.load()) {
        if (IsTimeUp(cli->nowMs, cli->connStartMs, cli->connectTimeoutMs))
            IFileCliConnDrop(cli, true, "the host lookup timed out");
        return;
    }
    const bool found = cli->lookup->found;
    const NetAddr addr = cli->lookup->addr;
    IAbandonLookup(cli);
    if (!found) {
        IFileCliConnDrop(cli, true, "the host was not found");
        return;
    }
    IOpenSocket(cli, addr);
}

void IUpdateConnect(FileCli* cli) {
    const MsgSocketState state = MsgSocketUpdate(cli->socket);
    if (state == MSG_SOCKET_STATE_CLOSED) {
        IFileCliConnDrop(cli, true, ISocketErrorText(MsgSocketGetError(cli->socket)));
        return;
    }
    if (state != MSG_SOCKET_STATE_CONNECTED)
        return;
    IOpenLink(cli);
    if (MsgLinkGetState(&cli->link) == MSG_LINK_STATE_CLOSED)
        IFileCliConnDrop(cli, true, "the key agreement failed");
}

// Whether the server owes an answer right now.
bool IsOwed(const FileCli* cli) {
    return cli->conn == FILE_CLI_CONN_HELLO || cli->outstanding.Count();
}

void IUpdateLink(FileCli* cli) {
    MsgSocketUpdate(cli->socket);
    const bool open = MsgLinkUpdate(&cli->link, IOnBytes, cli);
    if (cli->broken) {
        IFileCliConnDrop(cli, true, "connection dropped");
        return;
    }
    if (!open) {
        // Ended while it owed an answer: the object it was to send pays.
        cli->blameHead = cli->outstanding.Count() != 0;
        IFileCliConnDrop(cli, IsOwed(cli), "the connection closed");
        return;
    }
    if (cli->conn == FILE_CLI_CONN_HELLO) {
        if (IsTimeUp(cli->nowMs, cli->connStartMs, cli->connectTimeoutMs))
            IFileCliConnDrop(cli, true, "the greeting timed out");
        return;
    }
    ITakeRequests(cli);
    IFlushPackets(cli);
    if (MsgLinkGetState(&cli->link) == MSG_LINK_STATE_CLOSED) {
        IFileCliConnDrop(cli, true, "a write failed");
        return;
    }
    if (cli->outstanding.Count()) {
        cli->idleSinceMs = cli->nowMs;
        if (IsTimeUp(cli->nowMs, cli->lastRecvMs, cli->stallTimeoutMs)) {
            cli->blameHead = true;
            IFileCliConnDrop(cli, true, "the server stalled");
        } else if (!IsRateKept(cli)) {
            cli->blameHead = true;
            IFileCliConnDrop(cli, true, "the server sends too slowly");
        }
        return;
    }
    const bool waiting = cli->paused || !IFileCliHasWork(cli);
    if (!waiting)
        cli->idleSinceMs = cli->nowMs;
    else if (IsTimeUp(cli->nowMs, cli->idleSinceMs, FILE_CLI_IDLE_CLOSE_MS))
        IFileCliConnDrop(cli, false, "idle");
}

} // namespace

void IFileCliConnUpdate(FileCli* cli) {
    switch (cli->conn) {
    case FILE_CLI_CONN_NONE:
        if (!cli->paused && IFileCliHasWork(cli))
            IStartConnect(cli);
        break;
    case FILE_CLI_CONN_BACKOFF:
        if ((int32_t)(cli->nowMs - cli->connStartMs) >= 0)
            cli->conn = FILE_CLI_CONN_NONE;
        break;
    case FILE_CLI_CONN_LOOKUP:
        IUpdateLookup(cli);
        break;
    case FILE_CLI_CONN_CONNECT:
        IUpdateConnect(cli);
        break;
    case FILE_CLI_CONN_HELLO:
    case FILE_CLI_CONN_READY:
        IUpdateLink(cli);
        break;
    default:
        ASSERT(!"No valid case for switch variable 'cli->conn'");
    }
}

void IFileCliConnOpenDetached(FileCli* cli) {
    ASSERT(!cli->socket && !cli->linkOpen);
    FcReaderInit(&cli->reader, FC_SIDE_SERVER);
    FcWriterInit(&cli->sender);
    cli->sendWork.Clear();
    cli->conn = FILE_CLI_CONN_HELLO;
    cli->connStartMs = cli->nowMs;
    cli->lastRecvMs = cli->nowMs;
}

void IFileCliConnFeed(FileCli* cli, const uint8_t data[], uint32_t bytes) {
    ASSERT(!cli->socket && !cli->linkOpen);
    if (cli->conn != FILE_CLI_CONN_HELLO && cli->conn != FILE_CLI_CONN_READY)
        return;
    // As the update would have sent them before these bytes came.
    if (cli->conn == FILE_CLI_CONN_READY)
        ITakeRequests(cli);
    cli->sendWork.Clear();
    IOnBytes(cli, data, bytes);
    if (cli->broken)
        IFileCliConnDrop(cli, true, "connection dropped");
}

void IFileCliConnRelease(FileCli* cli) {
    IAbandonLookup(cli);
    if (cli->linkOpen) {
        MsgLinkRelease(&cli->link);
        cli->linkOpen = false;
    }
    if (cli->socket) {
        MsgSocketClose(cli->socket);
        MsgSocketDestroy(cli->socket);
        cli->socket = nullptr;
    }
    cli->sendWork.Clear();
    cli->conn = FILE_CLI_CONN_NONE;
}

void IFileCliConnDrop(FileCli* cli, bool broken, const char reason[]) {
    const bool blameHead = broken && cli->blameHead;
    LogPrintA(broken ? 1 : 0, "FileCli: connection to the file server ended: %s", reason);
    IFileCliConnRelease(cli);
    cli->broken = false;
    cli->blameHead = false;
    if (cli->receiving && IsCounted(cli, cli->outstanding[0]))
        cli->bytesDone -= cli->received.Count();
    cli->receiving = false;
    cli->received = TArray<uint8_t>();
    // A file (or the program) the server failed to send pays with a try of
    // its own, so that one bad file cannot use up the connection's tries.
    bool fileBlamed = false;
    if (blameHead && cli->outstanding.Count()) {
        const FileCliRequest head = IPopHead(cli, false);
        fileBlamed = head.kind != FC_KIND_MANIFEST;
        if (fileBlamed)
            IFileCliFailTry(cli, head);
    }
    while (cli->outstanding.Count()) {
        const FileCliRequest request = cli->outstanding.Pop();
        if (request.kind == FC_KIND_MANIFEST)
            cli->manifestAsked = false;
        else
            IFileCliRequeue(cli, request);
    }
    cli->outstandingBytes = 0;
    cli->outstandingFiles = 0;
    if (!broken)
        return;
    if (fileBlamed) {
        cli->conn = FILE_CLI_CONN_BACKOFF;
        cli->connStartMs = cli->nowMs + IFileCliBackoff(cli, 1);
        return;
    }
    if (++cli->connFailures >= cli->maxTries) {
        IFileCliGiveUp(cli);
        return;
    }
    cli->conn = FILE_CLI_CONN_BACKOFF;
    cli->connStartMs = cli->nowMs + IFileCliBackoff(cli, cli->connFailures);
}

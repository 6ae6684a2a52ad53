// The other end of the program's connections, on the loopback: a listening
// socket on 127.0.0.1, the connections it accepts, and a server thread that
// serves them one after another. Fake servers build on it.
//
// Every call that waits does so for a condition (bytes, a connection, the end
// of the stream, an opened gate) with a limit in seconds, and gives up at once
// when the listener goes. A server "delays" by waiting for a gate the test
// opens, never for time, and "drops" a connection by resetting or closing it
// at the step the script says.
#pragma once

#include "base/os/exe/exeaddr.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A condition a server thread waits for until the test opens it.
class CTestNetGate {
public:
    void Open();
    // False when not opened within seconds.
    bool Wait(int seconds = 10);
    bool IsOpen();

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
};

// One accepted connection. It waits on its listener's stop: it must not
// outlive the listener.
class CTestNetPeer {
public:
    CTestNetPeer(int fd, int stopFd);
    ~CTestNetPeer();
    CTestNetPeer(const CTestNetPeer&) = delete;
    CTestNetPeer& operator=(const CTestNetPeer&) = delete;

    // Sends all the bytes (waiting while the other side's buffers are full);
    // false when the connection failed or they did not go within seconds.
    bool Send(const std::string& bytes, int seconds = 10);

    // Everything read lands in the transcript; the reads take from it in
    // order, so that none swallows what the next one expects.
    //
    // The next bytes; fewer when the stream ended or failed first or the time
    // ran out.
    std::string Read(size_t bytes, int seconds = 10);
    // The bytes up to and including the next end (into *text when given);
    // false when the stream ended or failed first or the time ran out.
    bool ReadUntil(const std::string& end, std::string* text = nullptr, int seconds = 10);
    // Whatever has arrived, without waiting.
    std::string ReadAvailable();
    // Reads everything until the other side's end of the stream or a reset;
    // false when neither came within seconds. What came meanwhile is added to
    // *rest when given.
    bool WaitForEnd(std::string* rest = nullptr, int seconds = 10);
    // The other side ended its stream in order / the connection failed (a
    // reset), as the reads so far have seen.
    bool Ended() const { return m_ended; }
    bool WasReset() const { return m_reset; }
    // Every byte read from the connection.
    const std::string& Transcript() const { return m_received; }

    // The end of this side's stream; the other direction stays open.
    void ShutdownSend();
    // An orderly close.
    void Close();
    // A dropped connection: closed with a reset, whatever is in flight lost.
    void Reset();
    // The system's receive buffer in bytes: small makes a slow reader.
    void SetReceiveBuffer(int bytes);

    int Fd() const { return m_fd; }

private:
    using Deadline = std::chrono::steady_clock::time_point;
    // Waits for events on the connection; false on time-out or stop.
    bool WaitFor(short events, Deadline deadline);
    // Reads what has come, waiting for some; false at the end of the stream,
    // a failure, the time-out or a stop.
    bool Fill(Deadline deadline);
    std::string Take(size_t bytes);

    int m_fd;
    const int m_stopFd;
    std::string m_received;
    size_t m_taken = 0;
    bool m_ended = false;
    bool m_reset = false;
};

// A TCP listener on 127.0.0.1 at a port the system chose.
class CTestNetListener {
public:
    enum Mode {
        TEST_NET_LISTEN, // accepts connections
        TEST_NET_REFUSE, // bound but not listening: connects are refused
        TEST_NET_STALL,  // an accept queue of one that is never served: after
                         // FillQueue, further connects stay pending
    };
    explicit CTestNetListener(Mode mode = TEST_NET_LISTEN);
    ~CTestNetListener();
    CTestNetListener(const CTestNetListener&) = delete;
    CTestNetListener& operator=(const CTestNetListener&) = delete;

    uint16_t Port() const { return m_port; }
    // 127.0.0.1 and the port, as the program takes addresses.
    NetAddr Addr() const;

    // The system receive buffer the accepted connections start with (set
    // before they connect); 0 keeps the system's.
    void SetReceiveBuffer(int bytes);
    // The next connection; null when none came within seconds.
    std::unique_ptr<CTestNetPeer> Accept(int seconds = 10);
    // TEST_NET_STALL: connects and keeps a connection of its own that takes
    // the queue's one place. False when it could not.
    bool FillQueue();

    // Makes every wait of the listener's connections give up at once.
    void Stop();

private:
    int m_fd = -1;
    int m_stopFds[2] = {-1, -1};
    int m_fillerFd = -1;
    uint16_t m_port = 0;
};

// A listener and a thread that accepts connections and hands each, in turn,
// to serve (on that thread). A script is the body of serve: reads, sends,
// gates to wait at, and the close or reset that ends it.
class CTestNetServer {
public:
    using ServeProc = std::function<void(CTestNetPeer& peer, unsigned index)>;
    // Serves at most connections connections, then stops accepting.
    explicit CTestNetServer(ServeProc serve, unsigned connections = 1);
    // Stops the listener's waits and joins the thread.
    ~CTestNetServer();

    NetAddr Addr() const { return m_listener.Addr(); }
    uint16_t Port() const { return m_listener.Port(); }
    CTestNetListener& Listener() { return m_listener; }
    // Connections whose serve has returned.
    unsigned Served();
    // The transcript of connection index once its serve has returned; empty
    // when it has not within seconds.
    std::string Received(unsigned index = 0, int seconds = 10);

private:
    CTestNetListener m_listener;
    ServeProc m_serve;
    std::mutex m_lock;
    std::condition_variable m_servedChanged;
    std::vector<std::string> m_transcripts; // of the connections served
    std::thread m_thread;
};

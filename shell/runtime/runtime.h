#pragma once
// The task runtime: a worker pool on which host commands that may wait run, save timers, and
// threads of their own for the update check and download. Work that must keep an order (one
// store's commands) goes through a strand.
#include <functional>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

namespace shell {

class Runtime {
public:
    using Strand = asio::strand<asio::io_context::executor_type>;

    // Names the system shows for the threads (at most 15 characters).
    static constexpr const char* kWorkerName = "velquist-worker";
    static constexpr const char* kLaneName = "velquist-lane";
    static constexpr const char* kNetworkName = "velquist-net";
    static constexpr unsigned kNetworkThreads = 4;

    // threads 0: hardware concurrency, at least 2. network_threads: at least 1.
    explicit Runtime(unsigned threads = 0, unsigned network_threads = kNetworkThreads);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& io() { return io_; }
    // Strands, and the timers made on them, run on a lane thread of their own that nothing
    // spawned on the pool occupies: a file command stuck on a slow disk or a pipe never holds
    // back a store's commands or its save.
    Strand make_strand() { return asio::make_strand(lane_); }

    template <class F>
    void spawn(F&& f) {
        asio::post(io_, std::forward<F>(f));
    }

    // Work that waits on a remote server, which may answer slowly or never, runs on threads of
    // its own: however much of it is stuck, it never takes a worker from a file or opener
    // command. Beyond those threads it queues.
    template <class F>
    void spawn_network(F&& f) {
        asio::post(network_, std::forward<F>(f));
    }

    // Stops accepting work and joins the workers; pending handlers are dropped.
    void shutdown();

private:
    asio::io_context io_;
    asio::io_context lane_;
    asio::io_context network_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    asio::executor_work_guard<asio::io_context::executor_type> lane_guard_;
    asio::executor_work_guard<asio::io_context::executor_type> network_guard_;
    std::vector<std::thread> workers_;
};

// Runs a function on the main (GUI) thread; supplied by the platform layer, faked in tests.
using MainPoster = std::function<void(std::function<void()>)>;

}  // namespace shell

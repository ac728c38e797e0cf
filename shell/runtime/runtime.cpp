/*
 * Starts the pool, lane and network threads, each running its own io_context that a work guard
 * keeps alive while it is idle. Shutdown releases the guards, stops the contexts and joins every
 * thread.
 */
#include "shell/runtime/runtime.h"

#include <pthread.h>

#include <algorithm>

namespace shell {

namespace {
std::thread named_thread(const char* name, asio::io_context& io) {
    return std::thread([name, &io] {
        pthread_setname_np(pthread_self(), name);
        io.run();
    });
}
}  // namespace

Runtime::Runtime(unsigned threads, unsigned network_threads)
    : guard_(asio::make_work_guard(io_)),
      lane_guard_(asio::make_work_guard(lane_)),
      network_guard_(asio::make_work_guard(network_)) {
    // With 1 hardware thread, or 0 when the count is unknown, the pool still gets 2 workers.
    if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
    network_threads = std::max(1u, network_threads);
    workers_.reserve(threads + 1 + network_threads);
    for (unsigned i = 0; i < threads; ++i) workers_.push_back(named_thread(kWorkerName, io_));
    workers_.push_back(named_thread(kLaneName, lane_));
    for (unsigned i = 0; i < network_threads; ++i)
        workers_.push_back(named_thread(kNetworkName, network_));
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
    guard_.reset();
    lane_guard_.reset();
    network_guard_.reset();
    io_.stop();
    lane_.stop();
    network_.stop();
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    // A second call, as the destructor makes after an explicit shutdown, finds the list cleared
    // and joins nothing.
    workers_.clear();
}

}  // namespace shell

#pragma once
// Reads the body of a custom-scheme request into a block set aside for it.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "shell/bridge/intake.h"
#include "shell/bridge/reserved_bytes.h"

namespace platform::gtk {

// Takes over the caller's reference to stream (null: an empty body) and reads it to its end into
// `into`, after what that holds; a body that would pass into's capacity fails with too_long.
// done runs once: before this returns when the body is held in memory and not large, else from
// the main loop. A large body is read a slice per turn of the main loop, so the calls that come
// meanwhile are not held up behind it. Main thread.
void read_request_body(GInputStream* stream, shell::ReservedBytes into, shell::BodyReadDone done);
// The same into memory that grows with the body, up to `most` bytes.
void read_small_request_body(GInputStream* stream, std::size_t most, shell::SmallBodyReadDone done);

// The body of a scheme request; WebKit is asked for it only when it is read.
class SchemeRequestBody final : public shell::RequestBody {
  public:
    explicit SchemeRequestBody(WebKitURISchemeRequest* request);
    ~SchemeRequestBody() override;
    SchemeRequestBody(const SchemeRequestBody&) = delete;
    SchemeRequestBody& operator=(const SchemeRequestBody&) = delete;

    void read(shell::ReservedBytes into, shell::BodyReadDone done) override;
    void read_small(std::size_t most, shell::SmallBodyReadDone done) override;

  private:
    WebKitURISchemeRequest* request_;
};

}  // namespace platform::gtk

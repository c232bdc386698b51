// The engine's HTTP service: owns the client of platform/http.h (`HttpClient::Shared`) for as long
// as its engine runs, and its transport's start and stop.
//
// Nothing is loaded or started until a request is made; the transport then starts at the start of
// the next frame, on the main thread, so that no picture that asked waits for it (on the desktop
// that is loading libcurl and its TLS library, some fifteen milliseconds). At quit the requests
// still under way get a short while to end (a score on its way to the board), the rest are
// cancelled, and the transport's worker is joined: nothing of it outlives the engine.
#pragma once

#include <chrono>
#include <memory>

#include "engine/core/engine.h"
#include "platform/http.h"

namespace br {

class HttpService : public EngineSystem {
 public:
  /// How long the requests under way at quit may take to end before they are cancelled.
  static constexpr std::chrono::milliseconds kQuitGrace{500};

  HttpService();
  ~HttpService() override;

  HttpClient& Client() { return *client_; }

  /// Starts the transport when a request waits for it.
  void PollInput() override;
  /// Stops the transport (see above); a request made after it fails at once.
  void Quit() override;

 private:
  std::unique_ptr<HttpClient> client_;
};

}  // namespace br

// Test support: a channel that keeps every token written to it in a wire
// that outlives the channel (the protocol engine owns and deletes it).
#pragma once

#include <QByteArray>
#include <vector>

#include "connect/channel.h"

// What a recording channel saw, and whether the channel is gone.
struct RecordedWire {
  std::vector<QByteArray> tokens;
  bool deleted = false;
};

class RecordingChannel : public Channel {
 public:
  explicit RecordingChannel(RecordedWire& wire, bool secure = true) : wire(wire), secure(secure) {}
  ~RecordingChannel() override { wire.deleted = true; }
  void Write(const QByteArray& token) override { wire.tokens.push_back(token); }
  bool IsSecure() override { return secure; }

 private:
  RecordedWire& wire;
  bool secure;
};

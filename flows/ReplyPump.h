#pragma once

namespace tuning {

// How a flow makes sure the replies to the queries it has sent are in the model before it goes
// on (draws curves, writes a file). The desktop tool answers it from its UI thread; headless
// users with a HeadlessReceiver.
class ReplyPump {
 public:
  virtual ~ReplyPump() = default;
  // Returns once every reply posted before the call has been applied to the model (or the wait
  // had to be given up, which the pump logs).
  virtual void WaitForReplies() = 0;
};

}  // namespace tuning

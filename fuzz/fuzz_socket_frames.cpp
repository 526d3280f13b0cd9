// The frames of the host's remoting channel as the other process sends them: size words,
// request frames (kind, handle, method word, request bytes) that this end's stubs answer, and
// reply frames (kind, result, reply bytes). The peer's bytes come from the input instead of a
// socket; what this end writes goes nowhere.
//
// Input: byte 0 bit 0 picks the end: clear, the host's end sends a call and reads frames until
// its reply; set, the child's end serves requests until the bytes run out. The rest is what
// the peer sent. This end has a recording facade under handle 1 and a recording subscription
// under handle 2. Any bytes end in a result or a closed conversation, and leave nothing
// allocated once the end is closed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "proxy_stub_factories.h"
#include "qorhost/byte_stream.h"
#include "qorhost/loopback_connection.h"
#include "qorhost/socket_pair_connection.h"
#include "recording_fakes.h"
#include "remoting_host.h"

namespace {

using namespace remoting_module_test;

// What the peer sent, read once; writes are taken and dropped.
class InputStream final : public qorhost::ByteStream {
 public:
  InputStream(const uint8_t* data, size_t size) : next_(data), end_(data + size) {}

  bool Read(void* data, size_t size) override {
    if (closed_ || static_cast<size_t>(end_ - next_) < size) {
      next_ = end_;
      return false;
    }
    if (size != 0) std::memcpy(data, next_, size);
    next_ += size;
    return true;
  }
  bool Write(const void*, size_t) override { return !closed_; }
  // At the end of the input a read finds the peer gone, as a closed socket would.
  bool Readable(int) override { return !closed_; }
  void Close() override { closed_ = true; }

 private:
  const uint8_t* next_;
  const uint8_t* const end_;
  bool closed_ = false;
};

struct FrameHost : remoting_test::Host {
  FrameHost() {
    for (Recorder* recorder : {static_cast<Recorder*>(facade.get()), static_cast<Recorder*>(subscription.get())}) {
      recorder->provider = provider.get();
      recorder->allocator = allocator.get();
    }
    if (qor::failed(qor::remoting::ProxyStubFactory::Create(locator.get(), &factory))) std::abort();
    idle_blocks = allocator->live_blocks();
  }
  ~FrameHost() { factory->Release(); }
  FrameHost(const FrameHost&) = delete;
  FrameHost& operator=(const FrameHost&) = delete;

  qor::ProxyStubCreationContext Context() {
    return {locator.get(),
            allocator.get(),
            tracer.get(),
            static_cast<qor::IRemotingSerializer*>(serializer.get()),
            service.get(),
            nullptr,
            nullptr,
            provider.get(),
            qor::ProxyStubCreationContext::null_flags};
  }

  qorhost::Ref<qorhost::RemotingService> service = qorhost::Ref<qorhost::RemotingService>::make();
  qorhost::Ref<FakeFacade> facade = qorhost::Ref<FakeFacade>::make();
  qorhost::Ref<FakeSubscription> subscription = qorhost::Ref<FakeSubscription>::make();
  qor::remoting::ProxyStubFactory* factory = nullptr;
  int64_t idle_blocks = 0;
};

void Converse(FrameHost& host, bool serve, const uint8_t* data, size_t size) {
  const qorhost::Ref<qorhost::SocketPairChannel> end =
      qorhost::SocketPairChannel::Over(std::make_unique<InputStream>(data, size));
  end->use_factory(host.factory, host.Context());
  uint64_t handle = 0;
  if (end->MarshalObject(dremo_settings_compatibility::ISettingsCompatibilityFacade::iid, host.facade.get(),
                         &handle) != 0 ||
      handle != 1)
    std::abort();
  if (end->MarshalObject(compatibility_layer::ICompatibleSettingsEventsSubscription::iid, host.subscription.get(),
                         &handle) != 0 ||
      handle != 2)
    std::abort();
  if (serve) {
    end->Serve();
  } else {
    // What the call sends is not the peer's input; what comes back is.
    static constexpr uint8_t request[] = {0, 0, 0, 0};
    qor::blob_t reply;
    const qor::result_t answer = end->SendReceive(1, 0, 13, sizeof request, request, &reply);
    if (qor::failed(answer) && !reply.empty()) std::abort();
  }
  end->finish();
  if (end->stubs() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FrameHost host;
  if (size == 0 || size > 0x10000) return 0;
  Converse(host, (data[0] & 1) != 0, data + 1, size - 1);
  if (host.allocator->live_blocks() != host.idle_blocks) std::abort();
  host.facade->calls.clear();
  host.subscription->calls.clear();
  host.tracer->clear();
  return 0;
}

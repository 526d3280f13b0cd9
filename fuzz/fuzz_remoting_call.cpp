// What the remoting reads from its peer besides a plain request: the reply to a call of the
// facade's proxy, and a request whose method word asks the stub to run the call at the
// caller's priority.
//
// Input: byte 0 holds the side (bit 7 set: the stub), the connection's null flags (bit 6)
// and the method (bits 0-4); the rest is the reply the channel answers to the proxy's call,
// or stream 1 of the request that the stub receives, whose last word is also run as the
// priority of a method that asks for every priority field. Any bytes either read or fail with
// a result; the thread is left at the priorities it had, and nothing stays allocated.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "proxy_stub_factories.h"
#include "qor/system/thread_priority.h"
#include "qorhost/loopback_connection.h"
#include "qorhost/remoting_objects.h"
#include "recording_fakes.h"
#include "remoting_host.h"
#include "rope.h"

namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::SettingsType;
using dremo_settings_compatibility::TaskInfo;

constexpr uint32_t priority_flag = 0x8000;
constexpr uint32_t handle = 5;

// A flat channel that answers every request with the input's reply.
class ReplyChannel final : public qorhost::RefCounted<ReplyChannel, qor::IChannel> {
 public:
  qor::result_t QOR_CALL Reserved3() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL SendReceive(uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*,
                                     qor::blob_t* out) override {
    out->append(reply.begin(), reply.end());
    return qor::results::ok;
  }
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    if (iid == qor::IObjectMarshaller::iid) return marshaller->QueryInterface(iid, out);
    return RefCounted::QueryInterface(iid, out);
  }

  qorhost::Ref<qorhost::DirectObjectMarshaller> marshaller = qorhost::Ref<qorhost::DirectObjectMarshaller>::make();
  std::vector<uint8_t> reply;

 private:
  ~ReplyChannel() override = default;
  friend class qorhost::RefCounted<ReplyChannel, qor::IChannel>;
};

struct CallHost : remoting_test::Host {
  CallHost() {
    target->provider = provider.get();
    target->allocator = allocator.get();
    if (qor::failed(qor::remoting::ProxyStubFactory::Create(locator.get(), &factory))) std::abort();
    idle_blocks = allocator->live_blocks();
  }
  ~CallHost() { factory->Release(); }
  CallHost(const CallHost&) = delete;
  CallHost& operator=(const CallHost&) = delete;

  qor::ProxyStubCreationContext Context(uint32_t flags, qor::IObject* withChannel) {
    return {locator.get(),
            allocator.get(),
            tracer.get(),
            static_cast<qor::IRemotingSerializer*>(serializer.get()),
            service.get(),
            withChannel,
            withChannel != nullptr ? static_cast<qor::IObjectMarshaller*>(channel->marshaller.get()) : nullptr,
            provider.get(),
            flags};
  }

  qorhost::Ref<qorhost::RemotingService> service = qorhost::Ref<qorhost::RemotingService>::make();
  qorhost::Ref<ReplyChannel> channel = qorhost::Ref<ReplyChannel>::make();
  qorhost::Ref<remoting_module_test::FakeFacade> target = qorhost::Ref<remoting_module_test::FakeFacade>::make();
  qor::remoting::ProxyStubFactory* factory = nullptr;
  // What the factory holds between calls.
  int64_t idle_blocks = 0;
};

void CallProxy(ISettingsCompatibilityFacade* proxy, uint32_t method) {
  const SettingsType type{1};
  const qor::string8_t name("File_Monitoring");
  qor::types::vector_t<SettingsInfo> settings;
  qor::types::vector_t<TaskInfo> tasks;
  qor::string16_t text;
  qor::any_struct_t held;
  SettingsInfo info;
  TaskInfo task;
  qor::bool_t supported = false;
  // What each call answers is the reply's to say; reading it must neither crash nor leak.
  switch (method % 16) {
    case 0:
      proxy->GetSupportedSettings(&settings, type);
      break;
    case 1:
      proxy->GetSupportedSettingsDescription(0xa33d34e0, type, &text);
      break;
    case 2:
      proxy->GetSettings(0xa33d34e0, &held, type);
      break;
    case 3:
      proxy->GetSettingsInfo(0xa33d34e0, &info, type);
      break;
    case 4:
      proxy->DeletePolicyProfile(qor::string8_t("oas"));
      break;
    case 5:
      proxy->GetTaskSettings(name, &held);
      break;
    case 6:
      proxy->GetCurrentTaskList(&tasks);
      break;
    case 7:
      proxy->GetTaskInfo(name, &task, true);
      break;
    case 8:
      proxy->GetTaskInfoById(1, &task);
      break;
    case 9:
      proxy->GetTaskInfoByRuntimeId(1, &task, &held);
      break;
    case 10:
      proxy->GetTaskInfoByProfileName(name, &task);
      break;
    case 11:
      proxy->DeleteTask(name);
      break;
    case 12:
      proxy->GetTaskStatistics(name, &held);
      break;
    case 13:
      proxy->IsSupportedTaskStatistics(name, &supported);
      break;
    default: {
      void* other = nullptr;
      if (qor::succeeded(proxy->QueryInterface(ISettingsCompatibilityFacade::iid, &other)) && other != nullptr)
        static_cast<qor::IObject*>(other)->Release();
    }
  }
}

void ReceiveReply(CallHost& host, uint32_t flags, uint32_t method, const uint8_t* data, size_t size) {
  host.channel->reply.assign(data, data + size);
  qor::ProxyStubCreationContext context = host.Context(flags, static_cast<qor::IChannel*>(host.channel.get()));
  const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
  void* proxy = nullptr;
  if (qor::failed(host.factory->CreateProxy(ISettingsCompatibilityFacade::iid, &tagged, handle, 0, &proxy)))
    std::abort();
  CallProxy(static_cast<ISettingsCompatibilityFacade*>(proxy), method);
  static_cast<ISettingsCompatibilityFacade*>(proxy)->Release();
}

void ReceiveRequest(CallHost& host, uint32_t flags, uint32_t method, const uint8_t* data, size_t size) {
  qor::ProxyStubCreationContext context = host.Context(flags, nullptr);
  const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
  void* stub = nullptr;
  if (qor::failed(host.factory->CreateStub(ISettingsCompatibilityFacade::iid, &tagged, host.target.get(), &stub)))
    std::abort();
  qor::IStubDispatch* dispatch = nullptr;
  if (qor::failed(
          static_cast<qor::IStub*>(stub)->QueryInterface(qor::IStubDispatch::iid, reinterpret_cast<void**>(&dispatch))))
    std::abort();
  static_cast<qor::IStub*>(stub)->Release();

  qor::remoting::Rope request;
  qor::blob_t bytes;
  bytes.append(data, data + size);
  if (size != 0 && qor::failed(request.AddNodeWithData(std::move(bytes), qor::remoting::stream_ids::RequestData)))
    std::abort();
  qor::remoting::Rope reply;
  auto* call =
      new qorhost::StubCallContext(static_cast<qor::IObjectMarshaller*>(host.channel->marshaller.get()), nullptr);
  const int priority = GetThreadPriority(GetCurrentThread());
  dispatch->Dispatch(priority_flag | method, &request, &reply, call);
  if (GetThreadPriority(GetCurrentThread()) != priority) std::abort();
  call->Release();
  dispatch->Release();
}

// The facade's methods ask for no priority field; a method that asks for all of them runs at
// what the request's last word asks, each field lowered only to its one lowered code, and
// leaves the thread as it found it.
void RunAtReceivedPriority(const uint8_t* data, size_t size) {
  using qor::remoting::CallPriority;
  if (size < 4) return;
  const uint8_t* const word = data + size - 4;
  const CallPriority received = CallPriority::FromWord(uint32_t{word[0]} | uint32_t{word[1]} << 8 |
                                                       uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24);
  const int thread = GetThreadPriority(GetCurrentThread());
  const uint32_t io = qor::system::GetThreadIoPriority();
  const uint32_t memory = qor::system::GetThreadPagePriority();
  {
    const qor::remoting::PriorityScope scope(CallPriority::all_bits, &received);
    const bool lowered = (scope.applied() & CallPriority::thread_bit) != 0;
    if (lowered && received.thread != CallPriority::lowered_thread) std::abort();
    if (lowered && GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_BELOW_NORMAL) std::abort();
  }
  if (GetThreadPriority(GetCurrentThread()) != thread || qor::system::GetThreadIoPriority() != io ||
      qor::system::GetThreadPagePriority() != memory)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CallHost host;
  if (size == 0 || size > 0x10000) return 0;
  const uint32_t flags = (data[0] & 0x40) != 0 ? qor::ProxyStubCreationContext::null_flags : 0;
  const uint32_t method = data[0] & 0x1F;
  if ((data[0] & 0x80) != 0) {
    ReceiveRequest(host, flags, method, data + 1, size - 1);
    RunAtReceivedPriority(data + 1, size - 1);
  } else {
    ReceiveReply(host, flags, method, data + 1, size - 1);
  }
  if (host.allocator->live_blocks() != host.idle_blocks) std::abort();
  host.target->calls.clear();
  host.tracer->clear();
  return 0;
}

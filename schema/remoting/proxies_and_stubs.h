/*
 * Generates a proxy class and a stub class for each of seven interfaces by applying each
 * interface's method-list macro twice, once with the proxy-method macro and once with the
 * stub-case macro. A proxy method packs its caller's arguments into a proxy-side ArgumentFrame and
 * hands the method id, the frame and the frame's result slot to the proxy base's Call. A stub's
 * InvokeMethod switches on methodId, builds a StubFrame for the matching row and passes it, with
 * the request and reply ropes and the call context, to the stub base. The subscription's generated
 * stub is derived again to track its sinks.
 */
#pragma once

// The proxy and the stub of each of the seven remotable interfaces, derived from the method
// table: a proxy method per row builds the proxy frame and calls through the proxy base; a
// stub answers each row's methodId with the row's frame.
#include <windows.h>

#include "components/compatibility_layer/compatible_settings.h"
#include "components/compatibility_layer/remotable_methods.h"
#include "components/compatibility_layer/rules_services.h"
#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "proxy_base.h"
#include "remotable_frames.h"
#include "schema/structures.h"
#include "stub_base.h"

namespace qor::remoting {

// The frame is built from names in order, so each row's names must match its argument kinds one
// for one after the result code. Both lists arrive in parentheses and are opened by
// SETMORPH_UNPACK.
#define SETMORPH_PROXY_METHOD(id, name, parameters, names, argument_kinds, scope)               \
  result_t QOR_CALL name parameters override {                                        \
    using namespace ::qor::remoting::kinds;                                           \
    ArgumentFrame<SETMORPH_UNPACK argument_kinds> frame(Side::proxy, SETMORPH_UNPACK names);     \
    return Call(id, frame, frame.result());                                           \
  }

// The row's scope picks the CallScope that the StubFrame is instantiated with, and
// &Interface::name gives it the member to call. The frame is built over the stub, the id and the
// call context.
#define SETMORPH_STUB_CASE(id, name, parameters, names, argument_kinds, scope)                                      \
  case id: {                                                                                               \
    using namespace ::qor::remoting::kinds;                                                                \
    StubFrame<Interface, &Interface::name, CallScope::scope, SETMORPH_UNPACK argument_kinds> frame(*this, id, context); \
    return InvokeAbstractedMethod6({Interface::iid, id, 0}, frame, method_word, request, reply, context);   \
  }

// Each row becomes one override in the proxy and one case in the stub, and an id that matches no
// row returns method_not_found. The proxy is final but the stub is not, so a generated stub can be
// derived from.
#define SETMORPH_PROXY_AND_STUB(Proxy, Stub, I, METHODS)                                                      \
  class Proxy final : public ProxyOf<I> {                                                                     \
   public:                                                                                                    \
    using Interface = I;                                                                                      \
    using ProxyOf::ProxyOf;                                                                                   \
    METHODS(SETMORPH_PROXY_METHOD)                                                                            \
  };                                                                                                          \
  class Stub : public StubBase {                                                                              \
   public:                                                                                                    \
    using Interface = I;                                                                                      \
    using StubBase::StubBase;                                                                                 \
                                                                                                              \
   protected:                                                                                                 \
    uint32_t interface_id() const noexcept override { return I::iid; }                                       \
    result_t InvokeMethod(uint16_t methodId, uint32_t method_word, Rope& request, Rope& reply,                 \
                          IStubCallContext* context) override {                                               \
      switch (methodId) {                                                                                     \
        METHODS(SETMORPH_STUB_CASE)                                                                           \
        default:                                                                                              \
          return codes::method_not_found;                                                                     \
      }                                                                                                       \
    }                                                                                                         \
  };

// The subscription's stub is generated as SubscriptionStubMethods because SubscriptionStub below
// derives from it.
SETMORPH_PROXY_AND_STUB(CompatibleSettingsProxy, CompatibleSettingsStub, compatibility_layer::ICompatibleSettings,
                        SETMORPH_ICOMPATIBLESETTINGS_METHODS)
SETMORPH_PROXY_AND_STUB(CompatibleSettingsEventsProxy, CompatibleSettingsEventsStub,
                        compatibility_layer::ICompatibleSettingsEvents, SETMORPH_ICOMPATIBLESETTINGSEVENTS_METHODS)
SETMORPH_PROXY_AND_STUB(SubscriptionProxy, SubscriptionStubMethods,
                        compatibility_layer::ICompatibleSettingsEventsSubscription,
                        SETMORPH_ICOMPATIBLESETTINGSEVENTSSUBSCRIPTION_METHODS)
SETMORPH_PROXY_AND_STUB(FacadeProxy, FacadeStub, dremo_settings_compatibility::ISettingsCompatibilityFacade,
                        SETMORPH_ISETTINGSCOMPATIBILITYFACADE_METHODS)
SETMORPH_PROXY_AND_STUB(EacRulesConverterProxy, EacRulesConverterStub, compatibility_layer::orvo::IEacRulesConverter,
                        SETMORPH_IEACRULESCONVERTER_METHODS)
SETMORPH_PROXY_AND_STUB(SettingsExporterProxy, SettingsExporterStub, compatibility_layer::orvo::ISettingsExporter,
                        SETMORPH_ISETTINGSEXPORTER_METHODS)
SETMORPH_PROXY_AND_STUB(SettingsImporterProxy, SettingsImporterStub, compatibility_layer::orvo::ISettingsImporter,
                        SETMORPH_ISETTINGSIMPORTER_METHODS)

#undef SETMORPH_PROXY_AND_STUB
#undef SETMORPH_STUB_CASE
#undef SETMORPH_PROXY_METHOD

// The subscription's stub remembers the sinks it subscribed, so that a lost connection
// (Disconnect) unsubscribes them.
class SubscriptionStub final : public SubscriptionStubMethods {
 public:
  SubscriptionStub(const ProxyStubCreationContext& context, IObject* target) noexcept;
  ~SubscriptionStub() override;

  // Overrides the base's Disconnect, which runs when the connection is lost.
  result_t QOR_CALL Disconnect() override;
  // Overrides the base's step that calls the target with a built frame, the point where this stub
  // sees each subscription call.
  result_t CallTarget(uint16_t methodId, CallFrame& frame, const Invocation& call) override;

 private:
  using Sink = compatibility_layer::ICompatibleSettingsEvents;

  // Takes the sink out of the list; whether it was there.
  bool Remove(Sink* sink) noexcept;

  // A Win32 CRITICAL_SECTION has to be initialized before its first use and deleted after its
  // last.
  CRITICAL_SECTION lock_;
  // Raw pointers to the sinks this stub subscribed; Remove reports whether a sink was listed, so a
  // sink that is missing or already removed can be told apart.
  vector_t<Sink*> sinks_;
};

}  // namespace qor::remoting

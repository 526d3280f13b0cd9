/*
 * Gives the base serializable record its default behaviour: it matches only its own ser id,
 * refuses assignment and copying with no_common_base and has no embedded record. ResetToDefault
 * rebuilds the object in place from the descriptor found for its ser id.
 */
#include "components/compatibility_layer/tollen/ser_struct.h"

#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tollen/root_access.h"

uint32_t cSerStruct::GetSerId() const { return ser_id; }

bool cSerStruct::IsBasedOn(uint32_t serId) const { return serId == ser_id; }

qor::result_t cSerStruct::AssignChecked(const cSerStruct*, bool, bool) { return tq::results::no_common_base; }

qor::result_t cSerStruct::CopyTo(cSerStruct*, bool) const { return tq::results::no_common_base; }

uint32_t cSerStruct::GetSize() const { return sizeof(cSerStruct); }

uint32_t cSerStruct::Reserved() const { return 0; }

void cSerStruct::ResetMembers() {}

void cSerStruct::ResetToDefault() {
  const qor::StructDescriptor* descriptor = nullptr;
  if (qor::failed(tq::GetStructDescriptor(GetSerId(), &descriptor)) || descriptor == nullptr) return;
  // The header is zeroed for the Destroy and Construct pair and then restored, so the reset keeps
  // it. Without a descriptor the object is left as it was.
  const uint32_t header = m_header;
  m_header = 0;
  descriptor->typeOps->Destroy(this);
  descriptor->typeOps->Construct(this, nullptr);
  m_header = header;
}

void cSerStruct::Notify(void*, uint32_t) {}

void cSerStruct::NotifyCompleted(void*, uint32_t) {}

void* cSerStruct::GetEmbeddedRecord() { return nullptr; }

const void* cSerStruct::GetEmbeddedRecord() const { return nullptr; }

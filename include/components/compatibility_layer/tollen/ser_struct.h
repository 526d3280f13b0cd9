#pragma once

// The common shape of the product's structures: a class table of twelve operations followed
// by a header word. Every product structure class derives from cSerStruct; its class table
// is what the older framework and other modules call.
#include <cstdint>

#include "qor/result.h"

namespace tq {
struct PolicyBits;
}

class cSerStruct {
 public:
  // The id of a structure that has been destroyed, and the id every structure is based on.
  static constexpr uint32_t ser_id = 0xFFFFFFFFu;

  virtual uint32_t GetSerId() const;
  virtual bool IsBasedOn(uint32_t serId) const;
  // Copies this class's members from a source based on it (nothing with checkOnly); a
  // source of another type answers 0x800000C0 when strict, else the nearest base with
  // members takes the call.
  virtual qor::result_t AssignChecked(const cSerStruct* source, bool strict, bool checkOnly);
  // The destination's AssignChecked with this structure.
  virtual qor::result_t CopyTo(cSerStruct* destination, bool strict) const;
  virtual uint32_t GetSize() const;
  virtual uint32_t Reserved() const;
  // Empties the class's own members; only the task manager's profile records have any.
  virtual void ResetMembers();
  // Destroys the structure and constructs a default one in its place through the type
  // operations of its descriptor, keeping the header word.
  virtual void ResetToDefault();
  virtual void Notify(void* argument, uint32_t event);
  virtual void NotifyCompleted(void* argument, uint32_t event);
  // The framework record that a structure embeds, or null.
  virtual void* GetEmbeddedRecord();
  virtual const void* GetEmbeddedRecord() const;

  // The field number of a member, for its policy bits: its position among the fields of the
  // structure's serializable descriptor counted depth first from 0, where a structure held
  // by value or a base part is counted through its own fields in place and a row marked
  // unnumbered is not counted (it shares the next row's number). tq::PolicyBits::no_field
  // when no field of the descriptor starts at the member, or there is no descriptor. The
  // descriptor comes from the older framework's root or, for an id the root does not know,
  // from the host's metainfo provider; it is looked up afresh on each call.
  uint32_t GetFieldIndex(const void* member) const noexcept;
  // The number of the first field of exactly that name (case-sensitive), counted the same
  // way; tq::PolicyBits::no_field when there is none.
  uint32_t FindFieldIndexByName(const char* name) const noexcept;
  // The member's bit in the mask; false when the member has no field number.
  bool TestPolicyBit(const tq::PolicyBits& mask, const void* member) const noexcept;

  uint32_t m_header = 1;

 protected:
  cSerStruct() = default;
  cSerStruct(const cSerStruct&) noexcept {}
  // Assignment leaves the header word alone.
  cSerStruct& operator=(const cSerStruct&) noexcept { return *this; }
  ~cSerStruct() = default;
};

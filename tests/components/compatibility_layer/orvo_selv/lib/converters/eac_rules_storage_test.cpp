/*
 * Tests StoreEacRules and LoadEacRules, which keep application control rule XML as compressed
 * records. Storing gives one record whose four info words are all 0xFFFFFFFF and whose compressed
 * bytes the common helper turns back into the same text. Loading takes the first record of a
 * collection, and an empty collection yields a default document with an empty rule collection.
 */
#include <gtest/gtest.h>

#include <string>

#include "appcontrol/helpers/eac_helpers.h"
#include "converters/eac_rules_storage.h"
#include "qorhost/tracer.h"
#include "tollen_fixture.h"

namespace {

using namespace dremo_settings_compatibility::orvo;

qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

std::string Text(const qor::blob_t& bytes) { return std::string(bytes.begin(), bytes.end()); }

class EacRulesStorage : public TollenTest {
 protected:
  // The recording tracer is held by reference count; tracer_ passes its raw pointer as the tracer
  // interface to every call.
  qorhost::Ref<qorhost::RecordingTracer> recording_ = qorhost::Ref<qorhost::RecordingTracer>::make();
  qor::objptr_t<qor::ITracer> tracer_{recording_.get()};
};

TEST_F(EacRulesStorage, StoresOneCompressedRecordWithUntouchedInfo) {
  const std::string xml = "<ApplicationControl Version=\"\"><RuleCollection/></ApplicationControl>";
  const cVector<cEntAppControlRulesBlob> stored = StoreEacRules(tracer_, Bytes(xml));
  ASSERT_EQ(stored.count(), 1u);
  const cEntAppControlRulesBlobInfo& info = stored[0].m_blobInfo;
  for (uint32_t value : {info.m_firstPair.m_first, info.m_firstPair.m_second, info.m_secondPair.m_first,
                         info.m_secondPair.m_second})
    EXPECT_EQ(value, 0xFFFFFFFFu);
  // The stored bytes differ from the plain text, so storing really compresses rather than copying.
  EXPECT_NE(Text(stored[0].m_compressedRules), xml);
  EXPECT_EQ(Text(appcontrol::common_helpers::DecompressEacRulesWithCategories(tracer_, stored[0].m_compressedRules)),
            xml);
  EXPECT_EQ(Text(LoadEacRules(tracer_, stored)), xml);

  // Empty input still yields one record, indexed directly here, whose compressed bytes are empty.
  EXPECT_TRUE(StoreEacRules(tracer_, qor::blob_t())[0].m_compressedRules.empty());
}

TEST_F(EacRulesStorage, LoadsTheFirstRecordOrAnEmptyCollection) {
  cVector<cEntAppControlRulesBlob> stored;
  for (const char* xml : {"<first/>", "<second/>"}) {
    cEntAppControlRulesBlob* record = stored.append();
    ASSERT_NE(record, nullptr);
    record->m_compressedRules = appcontrol::common_helpers::CompressEacRulesWithCategories(tracer_, Bytes(xml));
  }
  // Two records are stored and only the first one's text comes back.
  EXPECT_EQ(Text(LoadEacRules(tracer_, stored)), "<first/>");

  // The default document starts with an XML declaration, and each of its two lines ends with a
  // newline.
  EXPECT_EQ(Text(LoadEacRules(tracer_, cVector<cEntAppControlRulesBlob>())),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ApplicationControl Version=\"\"><RuleCollection/></ApplicationControl>\n");
}

}  // namespace

/*
 * Provides builders that fill writer and reader rule collections one field at a time, a wrapper
 * that surrounds a rule list with the writer's full document, and conversions between blobs and
 * byte strings. It also provides a fixture whose tracer records every level. The builders append
 * to the vectors they are given and return references to the new elements, so callers can go on
 * setting fields on what was just added.
 */
#pragma once

// Rule collections for the writer and the reader, built field by field, and the document
// around a rule list as the writer emits it.
#include <gtest/gtest.h>

#include <string>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/types/vector.h"
#include "qorhost/tracer.h"
#include "tollen_fixture.h"

inline void Assign(cStringObj& target, const char16_t* text) { target = cStringObj(text); }

inline void Append(cVector<cStringObj>& list, const char16_t* text) {
  cStringObj* element = list.append();
  // ASSERT_NE returns only from this void helper, so a null element stops Append without ending
  // the calling test.
  ASSERT_NE(element, nullptr);
  Assign(*element, text);
}

inline cEntAppControlRuleWithCategory& AddRule(cVector<cEntAppControlRuleWithCategory>& rules, const char16_t* name) {
  cEntAppControlRuleWithCategory* rule = rules.append();
  // EXPECT_NE is used here because ASSERT_NE can only be used in a function that returns void.
  EXPECT_NE(rule, nullptr);
  Assign(rule->m_rule.m_name, name);
  return *rule;
}

// A file criterion with the parts of the mask.
inline cEntAppControlCriterion& AddCriterion(cEntAppControlRuleWithCategory& rule, uint32_t mask,
                                             uint32_t inclusion = 0) {
  cEntAppControlCriterion* criterion = rule.m_category.m_criteria.append();
  EXPECT_NE(criterion, nullptr);
  // Every builder-made criterion has type 5, which the reader test also expects on every criterion
  // it reads back; the writer test sets other types to make writing fail.
  criterion->m_criterionType = 5;
  criterion->m_criterionMask = mask;
  criterion->m_inclusionType = inclusion;
  return *criterion;
}

inline cEntAppControlCriterion& AddHashCriterion(cEntAppControlRuleWithCategory& rule, const char16_t* hash = u"ab12") {
  // Mask 0x04 with a hash text gives the plain rule that the writer tests expect as one Include
  // condition holding a Hash element.
  cEntAppControlCriterion& criterion = AddCriterion(rule, 0x04);
  Assign(criterion.m_fileHash, hash);
  return criterion;
}

inline std::string Document(const std::string& rules, const std::string& version = "") {
  // The version is pasted in as given, so callers pass it already in UTF-8; an empty rule list
  // gives a self-closing RuleCollection, which is what the writer emits for no rules.
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ApplicationControl Version=\"" + version + "\">";
  if (rules.empty()) return head + "<RuleCollection/></ApplicationControl>\n";
  return head + "<RuleCollection>" + rules + "</RuleCollection></ApplicationControl>\n";
}

inline std::string Text(const qor::blob_t& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

// A live root and the host's tracer, every level on.
class EacXmlTest : public TollenTest {
 protected:
  // tracer_ points at this same recording tracer, so tests pass tracer_ to the code under test and
  // read what it traced through recording_.
  qorhost::Ref<qorhost::RecordingTracer> recording_ = qorhost::Ref<qorhost::RecordingTracer>::make();
  qor::objptr_t<qor::ITracer> tracer_{recording_.get()};
};

/*
 * Tests trace_record_t, trace_stream_t and trace_scope_t against the host RecordingTracer. Opening
 * a record at a level asks the tracer for a 512-byte buffer. A stream writes formatted text into
 * that buffer, grows it through further requests when it runs out, and hands it back on submit or
 * on destruction. The trace and traced helpers run one statement, so each table row checks a
 * single record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qor/result_text.h"
#include "qor/trace/trace_scope.h"
#include "qor/trace/trace_stream.h"
#include "qorhost/tracer.h"

namespace {

using qorhost::RecordingTracer;
using qorhost::Ref;
using stream_t = qor::trace_stream_t;

// One trace statement at `level`: open, write, submit.
void trace(RecordingTracer* tracer, int32_t level, const std::function<void(stream_t&)>& write) {
  qor::trace_record_t record;
  // open answers null when the tracer is null or refuses the level, and then nothing is formatted
  // or submitted.
  if (!record.open(tracer, level)) return;
  stream_t stream(record);
  write(stream);
  stream.submit();
}

std::string traced(const std::function<void(stream_t&)>& write) {
  auto tracer = Ref<RecordingTracer>::make();
  trace(tracer.get(), 700, write);
  const auto texts = tracer->texts(700);
  // Any count other than one becomes a text that fails the comparison and shows how many records
  // arrived.
  return texts.size() == 1 ? texts[0] : "<" + std::to_string(texts.size()) + " records>";
}

TEST(TraceRecord, ARefusedLevelCostsOneCallAndFormatsNothing) {
  auto tracer = Ref<RecordingTracer>::make();
  tracer->enable_level(600, false);
  bool formatted = false;
  trace(tracer.get(), 600, [&](stream_t&) { formatted = true; });
  EXPECT_FALSE(formatted);
  // A refused level costs one AllocateRecord call and no submit.
  EXPECT_EQ(tracer->allocate_calls(), 1u);
  EXPECT_EQ(tracer->submit_calls(), 0u);

  qor::trace_record_t record;
  EXPECT_EQ(record.open(nullptr, 300), nullptr);
  EXPECT_EQ(record.open(tracer.get(), 300), &record);
  EXPECT_EQ(record.tracer, tracer.get());
  // The first request is 512 bytes. The buffer is submitted by hand here because no stream owns
  // this record.
  EXPECT_EQ(tracer->allocate_requests().back().size, 512u);
  tracer->SubmitRecord(record.buffer, 0);
}

TEST(TraceStream, GrowsOnceWhenARecordOutgrowsItsFirst512Bytes) {
  auto tracer = Ref<RecordingTracer>::make();
  const std::string text(600, 'x');
  trace(tracer.get(), 300, [&](stream_t& s) {
    s.write(text.data(), 500);
    s.write(text.data(), 100);
    // 500 bytes fit in the first 512, and the next 100 do not, so the capacity doubles to 1024.
    EXPECT_EQ(s.capacity(), 1024u);
  });
  const auto requests = tracer->allocate_requests();
  ASSERT_EQ(requests.size(), 2u);
  // The growth request goes out at level 1000, not at the record's level 300.
  EXPECT_EQ(requests[1].level, 1000);
  EXPECT_EQ(requests[1].size, 1024u);
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{text});
}

TEST(TraceStream, GrowsToTheNeededSizeWhenDoublingIsNotEnough) {
  auto tracer = Ref<RecordingTracer>::make();
  const std::string text(2000, 'y');
  trace(tracer.get(), 300, [&](stream_t& s) { s.write(text.data(), 2000); });
  // Doubling 512 gives 1024, which is short of 2000, so the request is for exactly 2000.
  EXPECT_EQ(tracer->allocate_requests().back().size, 2000u);
  EXPECT_EQ(tracer->texts(300)[0].size(), 2000u);
}

TEST(TraceStream, FailedGrowthDropsTheTextAndALaterWriteTriesAgain) {
  auto tracer = Ref<RecordingTracer>::make();
  tracer->fail_growth(true);
  const std::string text(600, 'z');
  trace(tracer.get(), 300, [&](stream_t& s) {
    s << "kept until the growth fails ";
    s.write(text.data(), 600);
    // A failed growth drops everything written so far, the earlier text included, and an empty
    // record is still submitted.
    EXPECT_EQ(s.size(), 0u);
  });
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{""});

  tracer->clear();
  trace(tracer.get(), 300, [&](stream_t& s) {
    s.write(text.data(), 600);
    tracer->fail_growth(false);
    s << "after";
  });
  EXPECT_EQ(tracer->allocate_requests().size(), 3u);
  // Three requests: the open, the failed growth, and a retry sized to the five bytes of "after".
  EXPECT_EQ(tracer->allocate_requests()[2].size, 5u);
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{"after"});
}

TEST(TraceStream, ARecordThatLostItsBufferIsNotSubmitted) {
  auto tracer = Ref<RecordingTracer>::make();
  // The tracer clears the buffer when it grows, so the record ends with no buffer and submit makes
  // no call.
  tracer->clear_buffer_on_growth(true);
  const std::string text(600, 'w');
  trace(tracer.get(), 300, [&](stream_t& s) {
    s.write(text.data(), 600);
    s << "more";
  });
  EXPECT_EQ(tracer->submit_calls(), 0u);
  EXPECT_TRUE(tracer->records().empty());
}

TEST(TraceStream, AnUnsubmittedStreamHandsItsBufferBack) {
  auto tracer = Ref<RecordingTracer>::make();
  {
    qor::trace_record_t record;
    ASSERT_TRUE(record.open(tracer.get(), 200));
    stream_t stream(record);
    stream << "left behind";
  }
  EXPECT_EQ(tracer->texts(200), std::vector<std::string>{"left behind"});
}

TEST(TraceStream, OverARecordNeverOpenedWritesNothing) {
  qor::trace_record_t record;
  // On a record that was never opened, every write is ignored and submit does nothing.
  stream_t stream(record);
  stream << "nowhere" << 42u;
  EXPECT_EQ(stream.size(), 0u);
  stream.submit();
}

TEST(TraceStream, WritesUtf16TextAsUtf8Whole) {
  const char16_t lone[] = {0xD800, 0};
  // A lone surrogate gets the three-byte UTF-8 form of its own value instead of a replacement. In
  // the second text the pair becomes one four-byte sequence, while the lone low surrogate is
  // written the same way.
  EXPECT_EQ(traced([&](stream_t& s) { s << lone; }), "\xED\xA0\x80");
  const char16_t text[] = {u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0};
  EXPECT_EQ(traced([&](stream_t& s) { s << qor::string16_t(text); }), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xB0\x80");

  // A text that needs more room than the tracer gives is left out entirely.
  auto tracer = Ref<RecordingTracer>::make();
  tracer->fail_growth(true);
  // 300 units of U+00E9 need 600 bytes, more than the first 512, and growth is set to fail.
  const std::u16string long_text(300, u'\u00e9');
  trace(tracer.get(), 300, [&](stream_t& s) { s << long_text.c_str(); });
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{""});
}

TEST(TraceStream, WritesValuesByItsFlags) {
  using S = stream_t;
  struct row {
    std::function<void(stream_t&)> write;
    std::string expected;
  };
  const uint32_t id = 0xABC;
  // Each row gets a fresh tracer and stream, so flags never carry between rows. Width applies only
  // to the next value: "ab" is padded to four and "cd" follows unpadded. Precision persists: it
  // gives both 3.14 and 1.00. Showbase adds nothing in base 10, internal puts padding after the
  // sign, and a result with no text function prints eight hex digits.
  const row rows[] = {
      {[](S& s) { s << "text" << static_cast<const char*>(nullptr); }, "text(null)"},
      {[](S& s) { s << int32_t{-42} << " " << 42u; }, "-42 42"},
      {[](S& s) { s.setf(S::hex, S::basefield); s << 255u << " " << int32_t{-1}; }, "ff ffffffff"},
      {[](S& s) { s.setf(S::hex | S::showbase, S::basefield | S::showbase); s << 255u; }, "0xff"},
      {[](S& s) { s.setf(S::oct | S::showbase, S::basefield | S::showbase); s << 8u; }, "010"},
      {[](S& s) { s.setf(S::showbase, S::showbase); s << int32_t{-7}; }, "-7"},
      {[](S& s) { s.width(5); s << 42u << "|"; }, "   42|"},
      {[](S& s) { s.width(5); s.setf(S::left, S::adjustfield); s << 42u << "|"; }, "42   |"},
      {[](S& s) {
         s.width(6);
         s.fill_char('0');
         s.setf(S::internal | S::hex | S::showbase, S::adjustfield | S::basefield | S::showbase);
         s << 255u;
       },
       "0x00ff"},
      {[](S& s) { s.width(4); s.fill_char('.'); s << "ab" << "cd"; }, "..abcd"},
      {[](S& s) { s.width(4); s.setf(S::internal, S::adjustfield); s << int32_t{-3}; }, "-  3"},
      {[](S& s) { s.width(1); s << "long"; }, "long"},
      {[&](S& s) { s << qor::text::hex_id_t(id); }, "0x00000abc"},
      {[](S& s) { s << qor::text::hex_value_t(0xABC) << " " << qor::text::hex_value_t(0xAB, 4, '0'); }, "abc 00ab"},
      {[](S& s) { s << 'c' << qor::string8_t("8"); }, "c8"},
      {[](S& s) { s << 12.5; }, "12.500000"},
      {[](S& s) { s.setf(S::fixed, S::floatfield); s.precision(2); s << 1000.0 / 80 << " " << 2.0 / 3; }, "12.50 0.67"},
      {[](S& s) { s.precision(2); s.width(7); s << 3.14159 << "|" << 1.0; }, "   3.14|1.00"},
      {[](S& s) { s.setf(S::scientific, S::floatfield); s.precision(3); s << 1234.5; }, "1.234e+03"},
      // Longer than the stream's small buffer: every digit of the double nearest 1e300.
      {[](S& s) { s.precision(1); s << 1e300; },
       "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443"
       "832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081"
       "119038967640880074652742780142494579258788820056842838115669472196386865459400540160.0"},
      {[](S& s) { s << qor::detail::check_result_site_t{"profile_helper", 42, "QOR_SUCCEEDED(_result)", "failed SetProfileInfo("}; },
       "profile_helper:42(QOR_SUCCEEDED(_result)),(failed SetProfileInfo() failed: "},
      {[](S& s) { s << qor::detail::result_text_t{qor::make_result(0x8000004C), &qor::GetResultText}; },
       "0x8000004c (Not found)"},
      {[](S& s) { s << qor::detail::result_text_t{qor::make_result(0xA644000F), &qor::GetServiceManagerResultText}; },
       "0xa644000f"},
      {[](S& s) { s << qor::detail::result_text_t{5, nullptr}; }, "0x00000005"},
  };
  for (const row& r : rows) EXPECT_EQ(traced(r.write), r.expected);
}

TEST(TraceScope, TracesBeginAndEndAt700) {
  auto tracer = Ref<RecordingTracer>::make();
  {
    qor::trace_scope_t scope;
    // A second start writes its own begin and replaces the first name, so the single end line
    // appears under the later name. Afterwards the reference count is back to 1, so the scope
    // holds no reference once it ends.
    scope.start(qor::objptr_t<qor::ITracer>(tracer.get()), u"[Facade::ApplySettings]");
    scope.start(qor::objptr_t<qor::ITracer>(tracer.get()), u"[Facade::GetSettings]");
  }
  EXPECT_EQ(tracer->texts(700), (std::vector<std::string>{"[Facade::ApplySettings] begin", "[Facade::GetSettings] begin",
                                                          "[Facade::GetSettings] end"}));
  EXPECT_EQ(tracer->references(), 1u);
}

TEST(TraceScope, TracesAtTheLevelItWasGiven) {
  auto tracer = Ref<RecordingTracer>::make();
  {
    // A level given at construction replaces 700 for both the begin and the end line.
    qor::trace_scope_t scope(800);
    scope.start(qor::objptr_t<qor::ITracer>(tracer.get()), u"EAC_IMPORT_EXPORT\t[Writer] rules.size() = 2");
  }
  EXPECT_EQ(tracer->texts(800), (std::vector<std::string>{"EAC_IMPORT_EXPORT\t[Writer] rules.size() = 2 begin",
                                                          "EAC_IMPORT_EXPORT\t[Writer] rules.size() = 2 end"}));
  EXPECT_TRUE(tracer->texts(700).empty());
}

TEST(TraceScope, WithoutNameOrLevelTracesNothing) {
  auto tracer = Ref<RecordingTracer>::make();
  { qor::trace_scope_t never_started; }
  tracer->enable_level(700, false);
  {
    qor::trace_scope_t scope;
    scope.start(qor::objptr_t<qor::ITracer>(tracer.get()), u"quiet");
  }
  EXPECT_TRUE(tracer->records().empty());
  EXPECT_EQ(tracer->submit_calls(), 0u);
}

}  // namespace

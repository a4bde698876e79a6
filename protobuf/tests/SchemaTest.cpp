/*
 * Pins the bytes that the push messages take on the wire. The cases fill the generated classes and
 * compare the serialised form with bytes written out by hand, or parse such bytes back, including
 * unlisted enum values, unknown fields and cut-off input. Envelope wraps a serialised body in
 * im::Msg, the way the connection sends it. The last case checks the linked schemas themselves
 * through their descriptors: paths, syntax, message order and enum spellings.
 */
#include <gtest/gtest.h>

#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include "client/client_push.pb.h"
#include "client/connect.pb.h"
#include "client/hi.pb.h"
#include "common/data.pb.h"
#include "err_code.pb.h"
#include "msg.pb.h"
#include "testsupport/TestEnv.h"

namespace {

std::string Hex(const std::string& bytes) { return testsupport::Hex(bytes); }

// Ints let tags, lengths and character literals stand in one list, and a zero byte does not end
// the data as it would in a C string.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// mid is set although it is 0: proto2 writes a field that was set explicitly even at its default
// value, which gives the leading 08 00 in the expected bytes.
std::string Envelope(const std::string& name, const std::string& content) {
  im::Msg msg;
  msg.set_mid(0);
  msg.set_name(name);
  msg.set_content(content);
  return msg.SerializeAsString();
}

TEST(PushSchema, HeartbeatEnvelopeIsTwelveKnownBytes) {
  im::client::HiRequest hi;
  hi.set_msg("hi");
  EXPECT_EQ("0a 02 68 69", Hex(hi.SerializeAsString()));
  // 08 00 is mid, 12 02 68 69 is field 2 with the two bytes of "hi", and 1a 04 announces the four
  // bytes of the request as field 3: 2 + 4 + 6 = 12.
  EXPECT_EQ("08 00 12 02 68 69 1a 04 0a 02 68 69", Hex(Envelope("hi", hi.SerializeAsString())));
  // Left unset, the default is "hi" but nothing is written.
  EXPECT_EQ("hi", im::client::HiRequest().msg());
  EXPECT_EQ("", im::client::HiRequest().SerializeAsString());
}

TEST(PushSchema, AcknowledgementIsErrCodeOkWrittenExplicitly) {
  im::client::NotifyMessageResponse ack;
  ack.set_err_code(im::OK);
  EXPECT_EQ("08 00", Hex(ack.SerializeAsString()));
  // 0e is 14, the length of "notify_message", and 1a 02 carries the two-byte acknowledgement.
  EXPECT_EQ("08 00 12 0e 6e 6f 74 69 66 79 5f 6d 65 73 73 61 67 65 1a 02 08 00",
            Hex(Envelope("notify_message", ack.SerializeAsString())));
}

TEST(PushSchema, ConnectRequestLayout) {
  im::client::ConnectRequest req;
  req.set_conn_id("c1");
  req.set_token("t1");
  req.set_sign(std::string(32, 'a'));
  const std::string body = req.SerializeAsString();
  // A tag is the field number times 8 plus wire type 2, so 0x0a, 0x12 and 0x1a are fields 1, 2 and
  // 3; 0x20 is the sign's length of 32.
  EXPECT_EQ(Bytes({0x0a, 2, 'c', '1', 0x12, 2, 't', '1', 0x1a, 0x20}) + std::string(32, 'a'), body);
  // The body has 4 + 4 + 34 = 42 bytes. Its length fits one byte only because it is below 128; a
  // longer body would need a two-byte varint here.
  EXPECT_EQ(Bytes({0x08, 0x00, 0x12, 0x07}) + "connect" + Bytes({0x1a, static_cast<int>(body.size())}) + body,
            Envelope("connect", body));
}

TEST(PushSchema, ConnectResponseCodes) {
  struct Case {
    std::string bytes;
    bool parses;
    im::ErrCode reads;
    // Tells an explicit OK (08 00) from no code at all, as the getter returns OK for both.
    bool present;
  } cases[] = {
      {"", true, im::OK, false},
      {Bytes({0x08, 0x00}), true, im::OK, true},
      {Bytes({0x08, 0x03}), true, im::SERVER_TOO_BUSY, true},
      {Bytes({0x08, 0x04}), true, im::INTERNAL_ERR, true},
      // An unlisted value is kept aside as an unknown field; the getter says OK.
      {Bytes({0x08, 0x07}), true, im::OK, false},
      {Bytes({0x08}), false, im::OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    im::client::ConnectResponse resp;
    ASSERT_EQ(c.parses, resp.ParseFromString(c.bytes));
    // The lone tag 08 has no value after it and fails to parse, so there is nothing further to
    // compare.
    if (!c.parses) continue;
    EXPECT_EQ(c.reads, resp.err_code());
    EXPECT_EQ(c.present, resp.has_err_code());
  }
  im::client::ConnectResponse seven;
  ASSERT_TRUE(seven.ParseFromString(Bytes({0x08, 0x07})));
  // The getter hides the 7, but reflection still shows it as a varint under field number 1;
  // UnlistedErrCode in the connection finds refusals this way.
  const google::protobuf::UnknownFieldSet& unknown = seven.GetReflection()->GetUnknownFields(seven);
  ASSERT_EQ(1, unknown.field_count());
  EXPECT_EQ(1, unknown.field(0).number());
  EXPECT_EQ(7u, unknown.field(0).varint());
}

TEST(PushSchema, EnvelopeDefaultsUnknownFieldsAndTruncation) {
  im::Msg empty;
  ASSERT_TRUE(empty.ParseFromString(Bytes({0x12, 0x01, 'x'})));
  EXPECT_EQ(0u, empty.mid());
  EXPECT_EQ("x", empty.name());
  EXPECT_EQ("", empty.content());

  // The extra field goes at the end because unknown fields are serialised after the known ones;
  // the byte comparison below depends on that place.
  const std::string extra = Envelope("n", "c") + Bytes({0x20, 0x05});  // field 4 = 5
  im::Msg withExtra;
  ASSERT_TRUE(withExtra.ParseFromString(extra));
  EXPECT_EQ("n", withExtra.name());
  EXPECT_EQ(extra, withExtra.SerializeAsString());  // kept as an unknown field

  // A length prefix running past the end of the buffer.
  im::Msg truncated;
  // The prefix promises 7 bytes of name but only 3 follow.
  EXPECT_FALSE(truncated.ParseFromString(Bytes({0x08, 0x00, 0x12, 0x07, 'c', 'o', 'n'})));
}

TEST(PushSchema, NotifyAndPushDefaults) {
  im::common::NotifyMessage notify;
  ASSERT_TRUE(notify.ParseFromString(Bytes({0x08, 0x09})));
  EXPECT_EQ(im::common::MEETING_MAIN, notify.channel_type());
  // ParseFromString clears the message first, so nothing of the previous parse remains.
  ASSERT_TRUE(notify.ParseFromString(Bytes({0x08, 0x08})));
  EXPECT_EQ(im::common::PUSH, notify.channel_type());

  im::common::PushMessage push;
  push.set_title("t");
  im::common::PushMessage back;
  ASSERT_TRUE(back.ParseFromString(push.SerializeAsString()));
  // Reading extra() below does not create it: an absent submessage reads as its default instance.
  EXPECT_FALSE(back.has_extra());
  EXPECT_EQ(0, back.extra().push_type());

  // A notification carrying a push, as the service sends it.
  push.mutable_extra()->set_push_type(2);
  im::client::NotifyMessageRequest req;
  req.mutable_msg()->set_channel_type(im::common::PUSH);
  // The push travels as serialised bytes inside the notification, so a receiver parses twice: the
  // request first, then its data.
  req.mutable_msg()->set_data(push.SerializeAsString());
  im::client::NotifyMessageRequest parsed;
  ASSERT_TRUE(parsed.ParseFromString(req.SerializeAsString()));
  ASSERT_TRUE(back.ParseFromString(parsed.msg().data()));
  EXPECT_EQ(2, back.extra().push_type());
}

TEST(PushSchema, FilesRegisterUnderTheirSchemaPaths) {
  const google::protobuf::DescriptorPool* pool = google::protobuf::DescriptorPool::generated_pool();
  for (const char* path : {"msg.proto", "err_code.proto", "client/connect.proto", "client/hi.proto",
                           "common/data.proto", "client/client_push.proto"}) {
    SCOPED_TRACE(path);
    const google::protobuf::FileDescriptor* file = pool->FindFileByName(path);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("proto2", std::string(file->SyntaxName(file->syntax())));
  }
  EXPECT_EQ("client/connect.proto", im::client::ConnectResponse::descriptor()->file()->name());
  EXPECT_EQ("im.client.NotifyMessageRequest", im::client::NotifyMessageRequest::descriptor()->full_name());

  // Declaration order of common/data.proto and the enum spellings.
  const google::protobuf::FileDescriptor* data = pool->FindFileByName("common/data.proto");
  const char* order[] = {"TextMeta",    "ImageMeta",         "AudioMeta",   "User",
                         "IMMessage",   "PlainTextMessage",  "StatusMessage", "RoleChangeMessage",
                         "QuitMessage", "RollNewsMessage",   "PushExtra",   "PushMessage",
                         "NotifyMessage"};
  // An assertion that stops the test, as the loop below indexes up to 12.
  ASSERT_EQ(13, data->message_type_count());
  for (int i = 0; i < 13; ++i) EXPECT_EQ(order[i], data->message_type(i)->name());
  EXPECT_EQ("METTING_TRANS", im::common::ChannelType_Name(im::common::METTING_TRANS));
  EXPECT_EQ("MEETING_QUIT", im::common::ChannelType_Name(im::common::MEETING_QUIT));
  EXPECT_EQ(8, im::common::PUSH);
  EXPECT_EQ(im::common::TEXT, im::common::IMMessage().type());
  // The connect cases use 7 as their unlisted code, which holds only while the enum lacks it.
  EXPECT_FALSE(im::ErrCode_IsValid(7));
  EXPECT_EQ("INVALID_CONNECTION", im::ErrCode_Name(im::INVALID_CONNECTION));
}

}  // namespace

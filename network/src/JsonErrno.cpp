// Whether a body is JSON and, if so, whether its top-level "errno" is the
// number 0.  Read as a stream of parse events: no document is built, no
// exception is thrown, and nesting deeper than kMaxDepth counts as not JSON.
#include "JsonErrno.h"

#include <string>

#include <nlohmann/json.hpp>

namespace network {
namespace detail {

namespace {

constexpr int kMaxDepth = 512;

class TopLevelErrno : public nlohmann::json_sax<nlohmann::json> {
 public:
  JsonErrno Result() const { return result_; }

  bool null() override { return Value(JsonErrno::NotZero); }
  bool boolean(bool) override { return Value(JsonErrno::NotZero); }
  bool number_integer(number_integer_t value) override { return Value(value == 0 ? JsonErrno::Zero : JsonErrno::NotZero); }
  bool number_unsigned(number_unsigned_t value) override {
    return Value(value == 0 ? JsonErrno::Zero : JsonErrno::NotZero);
  }
  bool number_float(number_float_t value, const string_t&) override {
    return Value(value == 0 ? JsonErrno::Zero : JsonErrno::NotZero);
  }
  bool string(string_t&) override { return Value(JsonErrno::NotZero); }
  bool binary(binary_t&) override { return Value(JsonErrno::NotZero); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) top_is_object_ = true;
    return Enter();
  }
  bool key(string_t& name) override {
    errno_next_ = depth_ == 1 && top_is_object_ && name == "errno";
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return Enter(); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The value of a top-level "errno" decides (the last one when repeated).
  bool Value(JsonErrno kind) {
    if (errno_next_) result_ = kind;
    errno_next_ = false;
    return true;
  }
  bool Enter() {
    Value(JsonErrno::NotZero);  // an object or array as "errno" is not 0
    return ++depth_ <= kMaxDepth;
  }

  JsonErrno result_ = JsonErrno::Missing;
  int depth_ = 0;
  bool top_is_object_ = false;
  bool errno_next_ = false;
};

}  // namespace

JsonErrno ReadTopLevelErrno(const char* data, size_t size) {
  TopLevelErrno reader;
  if (!nlohmann::json::sax_parse(data, data + size, &reader)) return JsonErrno::NotJson;
  return reader.Result();
}

}  // namespace detail
}  // namespace network

// What the top-level "errno" of a JSON body holds, for the reply rule.  Read
// as a stream of parse events: no document is built, no exception is thrown,
// and nesting deeper than kMaxDepth (Qt's parser's limit too) is not JSON.
#include "JsonErrno.h"

#include <string>

#include <nlohmann/json.hpp>

namespace network {
namespace detail {

namespace {

constexpr int kMaxDepth = 1024;

class ErrnoReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  TopLevelErrno Result() const { return result_; }

  bool null() override { return Value(reply::ErrnoValue::Other); }
  bool boolean(bool) override { return Value(reply::ErrnoValue::Other); }
  bool number_integer(number_integer_t value) override {
    return Value(reply::ErrnoValue::Number, static_cast<double>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Value(reply::ErrnoValue::Number, static_cast<double>(value));
  }
  bool number_float(number_float_t value, const string_t&) override { return Value(reply::ErrnoValue::Number, value); }
  bool string(string_t&) override { return Value(reply::ErrnoValue::Other); }
  bool binary(binary_t&) override { return Value(reply::ErrnoValue::Other); }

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
  bool Value(reply::ErrnoValue kind, double number = 0) {
    if (errno_next_) result_ = TopLevelErrno{true, kind, number};
    errno_next_ = false;
    return true;
  }
  bool Enter() {
    Value(reply::ErrnoValue::Other);  // an object or array as "errno"
    return ++depth_ <= kMaxDepth;
  }

  TopLevelErrno result_;
  int depth_ = 0;
  bool top_is_object_ = false;
  bool errno_next_ = false;
};

}  // namespace

TopLevelErrno ReadTopLevelErrno(const char* data, size_t size) {
  ErrnoReader reader;
  if (!nlohmann::json::sax_parse(data, data + size, &reader)) return TopLevelErrno{};
  return reader.Result();
}

}  // namespace detail
}  // namespace network

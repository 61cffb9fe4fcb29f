#pragma once
// Turns a command body into a request handler. The body's parameter types
// decide how each argument is read, in parameter order:
//   std::string, uint32_t, uint64_t, int64_t, double      keyed, required
//   std::vector<uint32_t>, std::vector<nlohmann::json>    keyed arrays
//   nlohmann::json                                        keyed, any value
//   std::optional<nlohmann::json / std::string / bool / VideoProxyKind / NativeTimelineState>
//                                                         keyed, absent or null give none
//   NativeTimelineState, NativeOutputBakeStartRequest     keyed, by their record readers
//   webview::Host& (app), NativeEngineState& (state), OutputBakeProcesses&
//   (processes), BlockingRunner& (blocking)               injected
//   RawCommandRequest                                     injected, must be last
// The body returns Result<T> (T an answer kind of answer_encoding.h), or, for
// a task command, a oneshot::Receiver<Result<T>> that a blocking job fills, so
// the task worker is free while the job runs.
#include <cstddef>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/dispatch/answer_encoding.h"
#include "app/dispatch/arg_reader.h"
#include "app/dispatch/dispatch_context.h"
#include "platform/webview/raw_command_request.h"
#include "platform/system/oneshot.h"
#include "records/native_timeline_state_reader.h"

namespace qiro::dispatch {

using webview::RawCommandRequest;

enum class Runs { MainThread, Task };

// How a keyed argument of type T is read. Record types add their own
// specialisation next to their reader.
template <class T>
struct ArgKind;

template <>
struct ArgKind<std::string> {
  static auto read(const ArgReader& r, std::string_view k) { return r.string(k); }
};
template <>
struct ArgKind<uint32_t> {
  static auto read(const ArgReader& r, std::string_view k) { return r.u32(k); }
};
template <>
struct ArgKind<uint64_t> {
  static auto read(const ArgReader& r, std::string_view k) { return r.u64(k); }
};
template <>
struct ArgKind<int64_t> {
  static auto read(const ArgReader& r, std::string_view k) { return r.i64(k); }
};
template <>
struct ArgKind<double> {
  static auto read(const ArgReader& r, std::string_view k) { return r.f64(k); }
};
template <>
struct ArgKind<std::vector<uint32_t>> {
  static auto read(const ArgReader& r, std::string_view k) { return r.u32_array(k); }
};
template <>
struct ArgKind<std::vector<nlohmann::json>> {
  static auto read(const ArgReader& r, std::string_view k) { return r.json_array(k); }
};
template <>
struct ArgKind<nlohmann::json> {
  static auto read(const ArgReader& r, std::string_view k) { return r.json_value(k); }
};
template <>
struct ArgKind<std::optional<nlohmann::json>> {
  static auto read(const ArgReader& r, std::string_view k) { return r.optional_json(k); }
};
template <>
struct ArgKind<std::optional<std::string>> {
  static auto read(const ArgReader& r, std::string_view k) { return r.optional_string(k); }
};
template <>
struct ArgKind<std::optional<bool>> {
  static auto read(const ArgReader& r, std::string_view k) { return r.optional_bool(k); }
};
template <>
struct ArgKind<std::optional<VideoProxyKind>> {
  static auto read(const ArgReader& r, std::string_view k) { return r.optional_video_proxy_kind(k); }
};
template <>
struct ArgKind<NativeTimelineState> {
  static auto read(const ArgReader& r, std::string_view k) {
    return r.record<NativeTimelineState>(k, read_native_timeline_state);
  }
};
template <>
struct ArgKind<std::optional<NativeTimelineState>> {
  static auto read(const ArgReader& r, std::string_view k) {
    return r.optional_record<NativeTimelineState>(k, read_native_timeline_state);
  }
};
template <>
struct ArgKind<NativeOutputBakeStartRequest> {
  static auto read(const ArgReader& r, std::string_view k) {
    return r.record<NativeOutputBakeStartRequest>(k, read_native_output_bake_start_request);
  }
};

namespace binding {

struct ArgumentFailure {
  std::string text;
};

struct Call {
  std::string_view command;
  webview::IpcRequest& request;
  DispatchContext& context;
  ArgReader reader;
};

// The injected arguments: the key each stands under in the command table,
// and where the call takes it from.
template <class T>
struct Injected {};
template <>
struct Injected<webview::Host> {
  static constexpr std::string_view key = "app";
  static auto from(Call& call) { return std::ref(call.context.host); }
};
template <>
struct Injected<NativeEngineState> {
  static constexpr std::string_view key = "state";
  static auto from(Call& call) { return std::ref(call.context.state); }
};
template <>
struct Injected<OutputBakeProcesses> {
  static constexpr std::string_view key = "processes";
  static auto from(Call& call) { return std::ref(call.context.processes); }
};
template <>
struct Injected<BlockingRunner> {
  static constexpr std::string_view key = "blocking";
  static auto from(Call& call) { return std::ref(call.context.blocking); }
};
template <>
struct Injected<RawCommandRequest> {
  static constexpr std::string_view key = "request";
  static auto from(Call& call) {
    return RawCommandRequest{std::move(call.request.payload), std::move(call.request.headers)};
  }
};

template <class T>
inline constexpr bool is_injected = requires { Injected<T>::key; };

// Injected arguments stand in the table under their own names.
template <class T>
constexpr bool under_its_key(std::string_view key) {
  if constexpr (is_injected<T>) {
    return key == Injected<T>::key;
  } else {
    return true;
  }
}

template <class P>
auto fetch(Call& call, std::string_view key) {
  using T = std::remove_cvref_t<P>;
  if constexpr (is_injected<T>) {
    return Injected<T>::from(call);
  } else {
    auto value = ArgKind<T>::read(call.reader, key);
    if (!value) throw ArgumentFailure{value.error()};
    return T(std::move(*value));
  }
}

template <class T>
void answer(Result<T>&& outcome, const webview::Responder& responder) {
  if (outcome) {
    responder.resolve(encode_answer(*outcome));
  } else {
    responder.reject(outcome.error());
  }
}

template <class T>
void answer(oneshot::Receiver<Result<T>>&& pending, const webview::Responder& responder) {
  std::move(pending).then([responder](std::optional<Result<T>> outcome) {
    if (!outcome) {
      responder.reject(kBlockingJobCancelled);
      return;
    }
    answer(std::move(*outcome), responder);
  });
}

template <class F>
struct BodyTraits;
template <class R, class... Ps>
struct BodyTraits<R (*)(Ps...)> {
  using Answer = R;
  static constexpr std::size_t arity = sizeof...(Ps);
  template <std::size_t I>
  using Param = std::remove_cvref_t<std::tuple_element_t<I, std::tuple<Ps...>>>;

  // Reads every argument in order: a braced list is evaluated left to right,
  // and the first failure throws past the rest.
  template <auto Body, std::size_t... Is>
  static R invoke(Call& call, const std::vector<std::string_view>& keys, std::index_sequence<Is...>) {
    auto args = std::tuple<decltype(fetch<Ps>(call, keys[Is]))...>{fetch<Ps>(call, keys[Is])...};
    return std::apply(Body, std::move(args));
  }

  static bool injected_keys_match(const std::vector<std::string_view>& keys) {
    return [&]<std::size_t... Is>(std::index_sequence<Is...>) {
      return (under_its_key<Param<Is>>(keys[Is]) && ...);
    }
    (std::make_index_sequence<arity>{});
  }

  static constexpr bool raw_request_last() {
    constexpr bool raw[] = {false, std::is_same_v<std::remove_cvref_t<Ps>, RawCommandRequest>...};
    for (std::size_t i = 1; i + 1 < std::size(raw); ++i) {
      if (raw[i]) return false;
    }
    return true;
  }
};

}  // namespace binding

struct Command {
  Runs runs;
  std::vector<std::string_view> keys;
  void (*handle)(std::string_view name, const std::vector<std::string_view>& keys, webview::IpcRequest&& request,
                 DispatchContext& context);
};

template <auto Body>
void handle_command(std::string_view name, const std::vector<std::string_view>& keys, webview::IpcRequest&& request,
                    DispatchContext& context) {
  using Traits = binding::BodyTraits<decltype(Body)>;
  const webview::Responder responder = request.responder;
  try {
    binding::Call call{name, request, context, ArgReader(name, request.payload)};
    binding::answer(Traits::template invoke<Body>(call, keys, std::make_index_sequence<Traits::arity>{}), responder);
  } catch (const binding::ArgumentFailure& failure) {
    responder.reject(failure.text);
  } catch (const std::exception& error) {
    // A body that throws must not take the event loop or a worker with it.
    responder.reject("command " + std::string(name) + " failed: " + error.what());
  }
  // A large parsed body takes milliseconds to free: that waits until the
  // answer, posted before it, has gone (tasks run in posting order).
  if (std::holds_alternative<nlohmann::json>(request.payload)) {
    (void)context.host.post([body = std::make_shared<webview::Payload>(std::move(request.payload))] {});
  }
}

// One command: how it runs, its argument keys in reading order (injected ones
// by their names "app", "state", "processes", "blocking", "request"), its body.
template <auto Body, class... Keys>
Command bind(Runs runs, Keys... keys) {
  using Traits = binding::BodyTraits<decltype(Body)>;
  static_assert(sizeof...(Keys) == Traits::arity, "one key per body parameter");
  // The raw request takes the payload, so nothing may be read after it.
  static_assert(Traits::raw_request_last(), "the raw request must be the last parameter");
  std::vector<std::string_view> key_list{std::string_view(keys)...};
  if (!Traits::injected_keys_match(key_list)) throw std::logic_error("injected argument under a wrong key");
  return Command{runs, std::move(key_list), &handle_command<Body>};
}

}  // namespace qiro::dispatch

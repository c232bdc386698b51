/*
 * Keeps a list of named figures, each an integer, a double or a string, and renders it as one JSON
 * object. One mutex guards the list, and every public function holds it while it touches the
 * figures, directly or through Put.
 */
#include <map>
#include <mutex>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/core/services.h"
#include "platform/report.h"

namespace br {

namespace {
using Value = ReportValue;
std::mutex g_mutex;
// Insertion order is kept so the report reads in the order figures were first set.
std::vector<std::pair<std::string, Value>> g_values;

// The caller must hold the mutex, and the pointer is good only until the list grows or is cleared.
Value* Find(std::string_view key) {
  for (auto& [k, v] : g_values)
    if (k == key) return &v;
  return nullptr;
}
void Put(std::string_view key, Value v) {
  std::lock_guard lock(g_mutex);
  // A figure set again keeps its place in the order, though its kind may change.
  if (Value* p = Find(key)) *p = std::move(v);
  else g_values.emplace_back(std::string(key), std::move(v));
}
}  // namespace

namespace Report {
void Set(std::string_view key, int64_t value) { Put(key, value); }
void Set(std::string_view key, double value) { Put(key, value); }
void Set(std::string_view key, std::string_view value) { Put(key, std::string(value)); }
void Add(std::string_view key, int64_t delta) {
  std::lock_guard lock(g_mutex);
  if (Value* p = Find(key)) {
    // A figure of another kind is left untouched: adding 2 to a string or a double changes
    // nothing.
    if (auto* i = std::get_if<int64_t>(p)) *i += delta;
  } else {
    g_values.emplace_back(std::string(key), delta);
  }
}
int64_t GetInt(std::string_view key) {
  std::lock_guard lock(g_mutex);
  Value* p = Find(key);
  return p && std::holds_alternative<int64_t>(*p) ? std::get<int64_t>(*p) : 0;
}
}  // namespace Report

std::vector<std::pair<std::string, ReportValue>> ReportFigures() {
  std::lock_guard lock(g_mutex);
  return g_values;
}

void SetReportFigure(std::string_view key, const ReportValue& value) { Put(key, value); }

std::string ReportJson() {
  std::lock_guard lock(g_mutex);
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (auto& [k, v] : g_values) std::visit([&, key = k](auto& x) { j[key] = x; }, v);
  return j.dump();
}

void ClearReport() {
  std::lock_guard lock(g_mutex);
  g_values.clear();
}

}  // namespace br

/*
 * Maps names to shared instruments and reports on them. Lookups and changes hold the registry's
 * mutex, whereas makers and visitors run outside it. Health checks, bulk reads and the JSON output
 * all go through `Each`, which works on a copy of the map. The typed helpers at the end cast what
 * the registry returns and panic if the name belongs to another kind.
 */
#include "base/metrics/registry.h"

#include "base/json/encode.h"

namespace cv::metrics {
namespace {

template <class T>
std::shared_ptr<T> OfKind(const std::string& name, const std::shared_ptr<Instrument>& instrument) {
  auto typed = std::dynamic_pointer_cast<T>(instrument);
  if (!typed) {
    Panic(fmt::format("metric {} is not a {}", name, TypeName<T>()));
  }
  return typed;
}

}  // namespace

std::shared_ptr<Instrument> Registry::Get(const std::string& name) const {
  const MutexLock lock(mutex_);
  const auto found = instruments_.find(name);
  return found != instruments_.end() ? found->second : nullptr;
}

Status Registry::Register(const std::string& name, std::shared_ptr<Instrument> instrument) {
  const MutexLock lock(mutex_);
  // `insert` leaves an existing entry alone, so the first instrument under a name stays.
  const bool added = instruments_.insert({name, std::move(instrument)}).second;
  return added ? Status() : ErrorFrom(DuplicateMetric{name});
}

std::shared_ptr<Instrument> Registry::GetOrRegister(const std::string& name, const Maker& make) {
  if (std::shared_ptr<Instrument> held = Get(name)) {
    return held;
  }
  // Making happens unlocked, so `make` may itself use the registry. Two threads can both get here
  // for one name; `try_emplace` then keeps the first instrument, and both callers receive that
  // one.
  std::shared_ptr<Instrument> made = make();
  const MutexLock lock(mutex_);
  return instruments_.try_emplace(name, std::move(made)).first->second;
}

void Registry::Unregister(const std::string& name) {
  const MutexLock lock(mutex_);
  if (const auto removed = instruments_.extract(name)) {
    // Others may still share the instrument, which is why it is stopped and not merely dropped.
    removed.mapped()->Stop();
  }
}

void Registry::Each(const std::function<void(const std::string&, Instrument&)>& visit) const {
  MutexLock lock(mutex_);
  // The copied pointers keep each instrument alive through its visit, even if it is unregistered
  // meanwhile. Unlocking first lets `visit` call back into the registry without deadlock.
  const auto instruments = instruments_;
  lock.unlock();

  for (const auto& [name, instrument] : instruments) {
    visit(name, *instrument);
  }
}

void Registry::RunHealthchecks() const {
  Each([](const std::string&, Instrument& instrument) {
    if (auto* check = dynamic_cast<Healthcheck*>(&instrument)) {
      check->Check();
    }
  });
}

std::map<std::string, Readings> Registry::GetAll() const {
  std::map<std::string, Readings> all;
  // Reading can have effects: a health check runs its probe here.
  Each([&](const std::string& name, Instrument& instrument) { all[name] = instrument.Read(); });
  return all;
}

void Registry::MarshalJSON(json::Writer& writer) const {
  writer.BeginObject();
  for (const auto& [name, readings] : GetAll()) {
    writer.Key(name).BeginObject();
    for (const auto& [key, reading] : readings) {
      writer.Key(key);
      std::visit([&](const auto& value) { json::Encode(writer, value); }, reading);
    }
    writer.EndObject();
  }
  writer.EndObject();
}

Registry& DefaultRegistry() {
  // Built on the first call, so instruments defined at namespace scope can register during static
  // initialisation.
  static Registry registry;
  return registry;
}

Registry& EphemeralRegistry() {
  static Registry registry;
  return registry;
}

Registry& AccountingRegistry() {
  static Registry registry;
  return registry;
}

std::shared_ptr<Meter> GetOrRegisterMeter(const std::string& name, Registry& registry) {
  return OfKind<Meter>(name,
                       registry.GetOrRegister(name, [] { return std::make_shared<Meter>(); }));
}

std::shared_ptr<Histogram> GetOrRegisterHistogramLazy(
    const std::string& name, const std::function<std::unique_ptr<Sample>()>& make_sample,
    Registry& registry) {
  // `make_sample` runs inside `make`, so no sample is built when the name is already held.
  const auto make = [&] { return std::make_shared<Histogram>(make_sample()); };
  return OfKind<Histogram>(name, registry.GetOrRegister(name, make));
}

}  // namespace cv::metrics

#pragma once
// The shell's registry of shared service objects, looked up by type. Filled once at
// start-up, before any command can run; read-only afterwards.
#include <any>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace qm {

class Registry {
 public:
  // Registers the one object of type T; a second registration of T is a programming error.
  template <class T>
  void manage(std::shared_ptr<T> object) {
    const auto [it, inserted] = objects_.emplace(std::type_index(typeid(T)), std::move(object));
    if (!inserted) throw std::logic_error("service registered twice");
  }

  template <class T>
  T& state() const {
    return *shared<T>();
  }

  template <class T>
  std::shared_ptr<T> shared() const {
    const auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) throw std::logic_error("service not registered");
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

  template <class T>
  bool has() const {
    return objects_.contains(std::type_index(typeid(T)));
  }

 private:
  std::unordered_map<std::type_index, std::any> objects_;
};

}  // namespace qm

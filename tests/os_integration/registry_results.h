// What a registry call came to, for comparing in tests: nullopt when it was
// done, else its error.
#pragma once

#include <optional>

#include "os_integration/registry.h"

namespace pixloom::testing {

template <typename T>
std::optional<RegistryError> ErrorOf(const Result<T, RegistryError>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// The value a read gave, nullopt when it failed.
template <typename T>
std::optional<T> ValueOf(const Result<T, RegistryError>& result) {
  if (!result) return std::nullopt;
  return *result;
}

}  // namespace pixloom::testing

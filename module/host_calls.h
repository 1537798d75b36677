// Calls from the module into the host's service table.
//
// Every call reads the service-table address from ImportTable at the moment
// of the call, then the entry at the service's offset, so a host that moves
// its table between calls is followed. The module never tests the address:
// the host writes it before it calls any gauge routine.
#pragma once

#include "host/services.h"
#include "module/exports.h"

#include <cstring>

template <typename Service> inline Service HostService(size_t offset) {
  const char *table = static_cast<const char *>(ImportTable[0].table);
  Service service;
  std::memcpy(&service, table + offset, sizeof service);
  return service;
}

inline void HostLookupVariable(ModuleVar *var) {
  HostService<LookupVariableService>(service_offset::LookupVariable)(var);
}

inline void HostRegisterNamedVariable(const char *name) {
  HostService<RegisterNamedVariableService>(service_offset::RegisterNamedVariable)(name);
}

// Returns true when the host reports success; *result then holds the value.
inline bool HostExecuteCalculatorCode(const char *code, double *result) {
  return HostService<ExecuteCalculatorCodeService>(service_offset::ExecuteCalculatorCode)(
             code, result, nullptr, nullptr) != 0;
}

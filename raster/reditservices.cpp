// The outside entries in force. An entry stays empty until the work that supplies it lands;
// its commands then answer 24.
#include "reditservices.h"

ReditServices& reditServices() {
  static ReditServices services;
  return services;
}

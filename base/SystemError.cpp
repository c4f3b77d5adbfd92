#include "base/SystemError.h"

#include <cerrno>
#include <cstring>

namespace base {

std::string systemErrorText(int err) {
  switch (err) {
    case ENOENT:
      return "nincs ilyen fájl vagy mappa";
    case EACCES:
    case EPERM:
      return "hozzáférés megtagadva";
    case ENOSPC:
    case EDQUOT:
      return "nincs elég hely a lemezen";
    case EROFS:
      return "csak olvasható fájlrendszer";
    case EISDIR:
      return "ez egy mappa";
    case ENOTDIR:
      return "az útvonal egy része nem mappa";
    case EFBIG:
    case EOVERFLOW:
      return "a fájl túl nagy";
    case EEXIST:
      return "a fájl már létezik";
    case ELOOP:
      return "szimbolikus hivatkozás, nem követhető";
    case ENAMETOOLONG:
      return "túl hosszú név";
    case EIO:
      return "be- és kiviteli hiba";
    default:
      return std::strerror(err);
  }
}

}  // namespace base

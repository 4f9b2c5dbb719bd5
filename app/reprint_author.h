// The reprint author at the front of a joined "RP " text, dropped so that
// only the reprint address is left.
#ifndef WOSDB_APP_REPRINT_AUTHOR_H_
#define WOSDB_APP_REPRINT_AUTHOR_H_

#include <string>

namespace wos {

// A text with ")" ('Smith, J (reprint author), Univ X, ...') loses
// everything up to its first ")" and the two characters after it.
// A text without ")" that begins with a name in the author form, as older
// downloads write it ('Garfield, E, INST SCI INFORMAT, ...': a surname
// without a comma, ", ", 1 to 5 of the letters A to Z, ","), loses that
// name, its closing comma and one blank after it. Any other text is kept.
std::string DropReprintAuthor(const std::string& datav);

}  // namespace wos

#endif  // WOSDB_APP_REPRINT_AUTHOR_H_

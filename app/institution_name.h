// The institution name of an address, as the counting forms it in cs1's
// field country: the part of the address before its first comma, upper
// case, then every word capitalised and the words run together, "&"
// dropped:
//
//   'Univ Amsterdam, Dept Commun, ...'   -> 'UnivAmsterdam'
//   'Texas A&M Univ, Dept Chem, ...'      -> 'TexasAmUniv'
//   an address without a comma            -> '' (sorts before every name)
#ifndef WOSDB_APP_INSTITUTION_NAME_H_
#define WOSDB_APP_INSTITUTION_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace wos {

// The part of `address` before its first comma, upper case ('' without a
// comma): what the counting first puts into the field.
std::string RaisedFirstPart(std::string_view address);

// The name from that raw part: its trailing blanks cut, then every word
// capitalised and joined (each blank removed, the character after it
// raised and the rest of the name lowered), the ampersands dropped.
std::string JoinedName(std::string_view raw);

// The bytes a field of `width` holds once both steps have stored into it:
// the raw part cut to the field, then its joined name, padded with blanks.
std::string InstitutionNameField(std::string_view address, size_t width);

}  // namespace wos

#endif  // WOSDB_APP_INSTITUTION_NAME_H_

// XML of the posting service and the account file, read and written as code page 936 texts.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace poster {

// Parses a reply taken as code page 936, whatever its declaration names. Declaration,
// comments and processing instructions stay nodes, so the top level can be counted.
bool ParseGbkXml(const std::string& gbk, pugi::xml_document& doc);
// The root of a site script: the second of exactly two top-level nodes, when an element.
pugi::xml_node ScriptRoot(const pugi::xml_document& doc);

std::string NodeName(pugi::xml_node node);
// The element's own text; empty for none.
std::string NodeText(pugi::xml_node node);
bool HasAttr(pugi::xml_node node, const char* name);
std::string Attr(pugi::xml_node node, const char* name);
void SetAttr(pugi::xml_node node, const char* name, const std::string& gbk);
void SetText(pugi::xml_node node, const std::string& gbk);
// The child element of that code page 936 name (none when the name is not a valid one).
pugi::xml_node Child(pugi::xml_node node, const std::string& gbkName);
// The same, created when missing; none when the name cannot be an element name.
pugi::xml_node ChildOrCreate(pugi::xml_node node, const std::string& gbkName);
// True when the text is a well-formed element name.
bool IsElementName(const std::string& gbk);

// The document as UTF-8 text with its declaration.
std::string SaveXml(const pugi::xml_document& doc);

}  // namespace poster

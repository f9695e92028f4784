/*
 * Reads a vehicle's shadow outline from text, drapes it over the level's ground points and draws
 * it as one coloured strip. Loading fills characterShape_ with scaled points relative to the
 * vehicle and characterCoords_ with one drawable vertex for each. updateShadowPosition rewrites
 * the vertex positions from the shape, and drawBack hands them to GL. The two vectors share an
 * index, so they must keep equal length. The ground has to be set before an update can lay the
 * outline.
 */
#include "CharacterShadowGL.h"

#include "EncryptedFileManager.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "Support/GameAppDelegate.h"

#include <GLES/gl.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// A whole field as one finite number (blanks around it allowed).
bool finiteNumber(const std::string& field, float& out)
{
    const char* begin = field.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    // The 1e30 bound keeps the cast within a float's range, which ends near 3.4e38, and leaves
    // room for the later scaling; 1e300 is finite as a double but refused here.
    if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e30) return false;
    out = static_cast<float>(v);
    return true;
}

// Exactly three fields, each a finite number.
bool pointOfLine(const std::string& line, ccVertex3F& p)
{
    float f[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = line.find(',', start);
        // A comma must follow the first two fields and not the third: "1,2" fails at the second
        // field, "1,2,3,4" at the third.
        if ((i < 2) != (comma != std::string::npos)) return false;
        const std::string field = line.substr(start, i < 2 ? comma - start : std::string::npos);
        if (!finiteNumber(field, f[i])) return false;
        start = comma + 1;
    }
    p = ccVertex3F{f[0], f[1], f[2]};
    return true;
}

}  // namespace

bool CharacterShadowGL::init()
{
    if (!CCNode::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    game_ = app ? app->getGameNodePtr() : nullptr;
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    if (LevelVertices* vertices = level ? level->levelVertices() : nullptr) {
        const std::vector<CGPoint>& cover = vertices->groundCoverVerts();
        // The smaller of the two counts keeps later reads inside the vector. Only a pointer into
        // it is kept, so the level must not resize or free it while the shadow is being updated.
        setGroundCover(cover.data(), static_cast<unsigned>(std::min<std::size_t>(cover.size(),
                                                                                 vertices->groundCoverVertsCount())));
    }
    return true;
}

void CharacterShadowGL::setGroundCover(const CGPoint* verts, unsigned count)
{
    groundCoverVerts_ = verts;
    totalGroundCoverVerts_ = verts ? count : 0;
}

void CharacterShadowGL::loadShadowVertsWithFileName(const std::string& name, float scale)
{
    std::optional<std::string> text = EncryptedFileManager::loadEncryptedFileWithFileName(name);
    if (!text) text = EncryptedFileManager::loadTextFileFromDocumentsDirectoryWithFileName(name);
    if (!text) text = EncryptedFileManager::loadTextFileFromResourceBundleWithFileName(name);
    if (!text) {
        characterShape_.clear();
        characterCoords_.clear();
        return;
    }
    loadShadowVertsFromText(*text, scale);
}

void CharacterShadowGL::loadShadowVertsFromText(const std::string& text, float scale)
{
    // Cleared before the size check, so an oversized text drops an earlier outline too.
    characterShape_.clear();
    characterCoords_.clear();
    if (text.size() > kMaxFileBytes) {
        CCLog("Shadow outline of %zu bytes is too large; no shadow", text.size());
        return;
    }
    std::vector<ccVertex3F> points;
    std::size_t start = 0;
    while (start < text.size() && points.size() < kMaxPoints) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ccVertex3F p;
        if (pointOfLine(text.substr(start, end - start), p))
            points.push_back(ccVertex3F{p.x * scale, p.y * scale, p.z * scale});
        start = end + 1;
    }
    characterShape_ = std::move(points);
    characterCoords_.reserve(characterShape_.size());
    for (const ccVertex3F& p : characterShape_) characterCoords_.push_back(Vertex{p, kShadowColor});
}

void CharacterShadowGL::updateShadowPosition(ccVertex3F position)
{
    const float step = LevelVertices::kGroundCoverStep;
    // Compared signed: a track shorter than 25 cover points has no place
    // for a shadow at all.
    const std::int64_t c = LevelVertices::getGroundCoverIndexForXValue(position.x);
    const std::int64_t total = totalGroundCoverVerts_;
    if (!groundCoverVerts_ || c < 25 || c > total - 25) return;
    // The window starts 600 behind the vehicle; with points 50 apart its 31 points span 1500, so
    // it reaches about 900 ahead.
    const std::int64_t first = LevelVertices::getGroundCoverIndexForXValue(position.x - 600);
    if (first + kWindowPoints > total) return;
    const CGPoint* window = groundCoverVerts_ + first;
    shadowWorldCoord_ = window[1];
    for (std::size_t i = 0; i < characterShape_.size(); ++i) {
        const ccVertex3F& s = characterShape_[i];
        const float x = position.x + s.x;
        // The first window point beyond x; past the window's end the last
        // segment's line goes on.
        unsigned k = 1;
        while (k < kWindowPoints - 1 && !(window[k].x > x)) ++k;
        const CGPoint& a = window[k - 1];
        // Height on the line between two neighbouring points: from y 10 to y 20 over a step of 50,
        // an x 25 past the first gives 15. The vertex then goes 2 above that, plus the outline's
        // own y.
        const float h = a.y + (x - a.x) * (window[k].y - a.y) / step;
        characterCoords_[i].position = ccVertex3F{x, h + 2 + s.y, position.z + s.z};
    }
}

void CharacterShadowGL::drawBack()
{
    if (characterCoords_.empty()) return;
    // The vertices carry no texture coordinates, so texturing is off for this draw and switched on
    // again below for what is drawn next.
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    const GLvoid* base = characterCoords_.data();
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), base);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), static_cast<const char*>(base) + offsetof(Vertex, color));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(characterCoords_.size()));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

// The core options: the whole configuration surface in the frontend's menu.
// The English table is published with per-language tables where the frontend
// speaks core options version 2, as version-1 definitions or plain variables
// otherwise. The update reads every option and hands its value to a console
// variable or a host setting; the visibility update hides the options that do
// nothing under the current choices.
#include "host/core_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/services/RenderSystem.h"
#include "framework/services/sound.h"
#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "renderer/display/tone_curves.h"
#include "host/libretro_host.h"

// Set by ApplyResolution once it has seen a value from the frontend, even one it refuses. While it
// is true, further option updates leave host.scr_width and host.scr_height alone, so the drawing
// size cannot change under a running game.
bool initial_resolution_set;
// A sign rather than a flag: ApplyLightingOptions stores 1 for "disabled" and -1 for "enabled".
// Since the option's default is "enabled", this initial 1 lasts only until the first update that
// gets a value.
int invert_y_axis = 1;
// Matches the option's default "3.0"; it stays in force when the frontend has no value for the
// option.
float mouse_sensitivity = 3.0f;

// ------------------------------------------------------------------ the table

#define OPTION(key, label, help) key, label, nullptr, help, nullptr, nullptr
// Ends a value list. The loops over values stop at the first null value, so a list without this
// entry would run on into whatever follows it.
#define END_OF_VALUES {nullptr, nullptr}

// The position of a row matters: it is the index into refused and refused_hash, and
// RegisterPlainVariables walks the rows by number. The functions below look options up by the same
// key strings, so a key renamed here alone would make FindOption fail and its value go unchecked.
// A null label leaves the frontend to show the value itself. The values are matched as exact text,
// so changing one means changing the comparisons in the Apply functions too. The last row's null
// key ends the table for FindOption and BuildV1.
static retro_core_option_v2_definition option_defs_us[] = {
	{OPTION("vorn_game", "Game (Restart Required)",
		 "Which game the content starts: detected from the content's directory, the base game or the expansion."),
		{{"auto", "Auto (Detect)"}, {"vorn3", "Vorn 3"}, {"vesk", "Vorn 3: Cindervale"}, END_OF_VALUES}, "auto"},
	{OPTION("vorn_shadow_smoothing", "Smooth Shadows From Moving Lights",
		 "Rebuilds the shadow volumes of moving lights every frame instead of every game tic."),
		{{"disabled", nullptr}, {"enabled", nullptr}, END_OF_VALUES}, "disabled"},
	{OPTION("vorn_static_shadows", "Static World Shadows",
		 "Draws the precomputed shadows of the map's static lights."),
		{{"enabled", nullptr}, {"disabled", nullptr}, END_OF_VALUES}, "enabled"},
	{OPTION("vorn_fog_lights", "Fog Lights", "Draws fog lights."),
		{{"enabled", nullptr}, {"disabled", nullptr}, END_OF_VALUES}, "enabled"},
	{OPTION("vorn_blend_lights", "Blend Lights", "Draws blend lights."),
		{{"enabled", nullptr}, {"disabled", nullptr}, END_OF_VALUES}, "enabled"},
	{OPTION("vorn_framerate", "Frame rate (Restart Required)",
		 "Frames per second the core runs at; Auto follows the frontend's display. Rates above 240 run at 240."),
		{{"auto", "Auto"}, {"50", "50fps"}, {"60", "60fps"}, {"72", "72fps"}, {"75", "75fps"}, {"90", "90fps"},
			{"100", "100fps"}, {"119", "119fps"}, {"120", "120fps"}, {"144", "144fps"}, {"155", "155fps"},
			{"160", "160fps"}, {"165", "165fps"}, {"180", "180fps"}, {"200", "200fps"}, {"240", "240fps"},
			{"244", "244fps"}, {"300", "300fps"}, {"360", "360fps"}, END_OF_VALUES},
		"auto"},
	{OPTION("vorn_unlocked_framerate", "Unlocked Framerate (Restart Required)",
		 "Interpolation runs the game at 60 tics and draws the frames between them; Fixed runs one tic per frame."),
		{{"interpolation", "Interpolation"}, {"fixed", "Fixed"}, END_OF_VALUES}, "interpolation"},
	{OPTION("vorn_sound_samplerate", "Sound Samplerate (Hint) (Restart Required)",
		 "Audio output rate; Auto picks the rate nearest the frontend's audio device."),
		{{"auto", "Auto"}, {"32000", "32kHz"}, {"44100", "44.1kHz"}, {"48000", "48kHz"}, {"96000", "96kHz"},
			END_OF_VALUES},
		"auto"},
	{OPTION("vorn_color_format", "Color Format (Restart Required)",
		 "The video output: standard 24-bit, the tone-mapped scene pipeline, or an HDR surface when the frontend "
		 "offers one."),
		{{"24bit", "24-bit (Standard)"}, {"24bit-tonemapped", "24-bit, tone-mapped"},
			{"30bit-hdr", "30-bit Color (HDR10)"}, {"16bit-scrgb", "16-bit float scRGB (HDR, linear)"},
			END_OF_VALUES},
		"24bit"},
	{OPTION("vorn_hdr_precision", "HDR Scene Precision (Restart Required)",
		 "Precision of the scene target the world is drawn into."),
		{{"10bit", "10-bit"}, {"fp16", "FP16 (Half-Float)"}, {"fp32", "FP32 (Full-Float)"}, END_OF_VALUES}, "10bit"},
	{OPTION("vorn_hdr_true_blend", "HDR True Multi-Pass Blending (Restart Required)",
		 "With a float scene target, lets light passes add up beyond 1 instead of clamping each pass."),
		{{"enabled", "Enabled"}, {"disabled", "Disabled"}, END_OF_VALUES}, "enabled"},
	{OPTION("vorn_hdr_luma_blend", "HDR Luminance-Aware Highlights",
		 "Clamps highlights by luminance rather than per channel on a clamped scene target."),
		{{"disabled", "Disabled"}, {"enabled", "Enabled"}, END_OF_VALUES}, "disabled"},
	{OPTION("vorn_hdr_headroom", "HDR Scene Headroom",
		 "Stores the clamped scene at half scale so highlights up to twice white survive."),
		{{"enabled", "Enabled"}, {"disabled", "Disabled"}, END_OF_VALUES}, "enabled"},
	{OPTION("vorn_hdr_particle_lights", "HDR Direct Light Projection",
		 "How many lights brighten particles directly."),
		{{"disabled", "Disabled"}, {"2", "2 Lights"}, {"4", "4 Lights"}, END_OF_VALUES}, "2"},
	{OPTION("vorn_specular_falloff", "Specular Falloff Shape",
		 "The shape of the specular highlight's falloff; Tailed shimmers less on bumpy surfaces."),
		{{"original", "Original"}, {"tailed", "Tailed (less shimmer)"}, END_OF_VALUES}, "original"},
	{OPTION("vorn_hdr_specular", "HDR Specular Boost", "Scales specular highlights in the scene pipeline."),
		{{"disabled", "Disabled"}, {"moderate", "Moderate (2x)"}, {"strong", "Strong (3x)"}, END_OF_VALUES},
		"moderate"},
	{OPTION("vorn_hdr_bloom", "HDR Bloom", "Strength of the glow around bright light."),
		{{"disabled", "Disabled"}, {"subtle", "Subtle"}, {"standard", "Standard"}, {"intense", "Intense"},
			END_OF_VALUES},
		"standard"},
	{OPTION("vorn_hdr_bloom_select", "Bloom Selection",
		 "What feeds the bloom: the classic threshold or a soft knee on the tone curve."),
		{{"classic", nullptr}, {"curve knee", nullptr}, END_OF_VALUES}, "classic"},
	{OPTION("vorn_specular_aa", "Specular Antialiasing (Toksvig)",
		 "Widens highlights on distant bumpy surfaces so that they do not sparkle."),
		{{"disabled", nullptr}, {"enabled", nullptr}, END_OF_VALUES}, "disabled"},
	{OPTION("vorn_hdr_ssaa", "Supersampling (2x2)",
		 "Draws at twice the width and height and averages each 2x2 block."),
		{{"disabled", nullptr}, {"2x2", "2x2 (4 samples per pixel)"}, END_OF_VALUES}, "disabled"},
	{OPTION("vorn_particle_resolution", "Particle Resolution", "Draws particles at full or half resolution."),
		{{"full", "Full"}, {"half", "Half"}, END_OF_VALUES}, "full"},
	{OPTION("vorn_hdr_chromatic", "Chromatic Aberration", "Shifts the colour channels apart toward the corners."),
		{{"disabled", nullptr}, {"subtle", "Subtle (3px corner at 4K)"}, {"strong", "Strong (6px)"},
			{"heavy", "Heavy (12px)"}, {"debug", "Debug (show the displacement)"}, END_OF_VALUES},
		"disabled"},
	{OPTION("vorn_hdr_halation", "Halation", "A red glow around bright light, as film shows it."),
		{{"disabled", nullptr}, {"subtle", "Subtle"}, {"strong", "Strong"}, END_OF_VALUES}, "disabled"},
	{OPTION("vorn_hdr_bloom_convolution", "HDR Convolution Bloom",
		 "Shapes the bloom with a wide convolution kernel instead of the blur pyramid alone."),
		{{"disabled", "Disabled"}, {"enabled", "Enabled"}, END_OF_VALUES}, "disabled"},
	{OPTION("vorn_hdr_bloom_range", "HDR: Bloom Range",
		 "How far above white the bloom's input may reach before it is softened."),
		{{"standard", "Standard (clamped)"}, {"wide", "Wide (4x)"}, {"widest", "Widest (16x)"}, END_OF_VALUES},
		"standard"},
	{OPTION("vorn_hdr_particle_energy", "HDR: Particle Energy", "Scales the brightness of particles."),
		{{"disabled", nullptr}, {"bright", "Bright (8x)"}, {"intense", "Intense (32x)"},
			{"blinding", "Blinding (96x)"}, END_OF_VALUES},
		"disabled"},
	{OPTION("vorn_spectral_mix", "Pseudo-Spectral Light Mixing",
		 "Mixes light and surface colours as spectra rather than per channel."),
		{{"disabled", nullptr}, {"enabled", nullptr}, END_OF_VALUES}, "disabled"},
	{OPTION("vorn_hdr_emissive", "HDR: Emissive Headroom", "Scales self-lit surfaces above white."),
		{{"disabled", nullptr}, {"slight", "Slight (1.5x)"}, {"subtle", "Subtle (2x)"}, {"strong", "Strong (4x)"},
			END_OF_VALUES},
		"disabled"},
	{OPTION("vorn_hdr_peak", "HDR: Display Peak Luminance",
		 "The peak brightness HDR output is shaped for: the frontend's answer, the panel's own or a fixed value."),
		{{"auto", "Auto (ask the frontend)"}, {"display", "Display (the panel's reported peak)"},
			{"400", "400 nits"}, {"600", "600 nits"}, {"1000", "1000 nits"}, {"1500", "1500 nits"},
			{"2000", "2000 nits"}, {"4000", "4000 nits"}, END_OF_VALUES},
		"auto"},
	{OPTION("vorn_hdr_expansion", "HDR Expansion", "Expands the scene's range for HDR displays."),
		{{"disabled", "None"}, {"inverse", "Inverse Tonemap (Basic Expansion)"},
			{"hue", "Hue-Preserving Expansion"}, END_OF_VALUES},
		"disabled"},
	{OPTION("vorn_hdr_rolloff", "Display Transform (Tone Curve)",
		 "The curve that maps the scene's light to the display."),
		{{"reinhard", "Reinhard (Soft-Knee)"}, {"rplain", "Reinhard (Plain)"}, {"rext", "Reinhard (Extended, White 4)"},
			{"jodie", "Reinhard-Jodie (Hue-Preserving)"}, {"devlin", "Reinhard-Devlin (Classic)"},
			{"aces", "ACES (Narkowicz)"}, {"acesfit", "ACES Fitted (Hill)"}, {"aces2", "ACES 2.0 Tone Scale"},
			{"aces2full", "ACES 2.0 (Full Output Transform)"}, {"hejl", "Hejl (Filmic)"},
			{"filmicalu", "Filmic ALU (Hejl 2015)"}, {"filmiclog", "Filmic (Pelvano)"},
			{"hable", "Hable (Uncharted 2)"}, {"hable2017", "Hable (2017 Piecewise)"}, {"lottes", "Lottes (AMD)"},
			{"gt", "GT (Uchimura)"}, {"unreal", "Unreal"}, {"neutral", "Khronos PBR Neutral"}, {"agx", "AgX"},
			{"drago", "Drago (Logarithmic)"}, {"expo", "Exponential"}, {"tumblin", "Tumblin-Rushmeier (Classic)"},
			{"ward", "Ward (Classic, Linear)"}, {"schlick", "Schlick (Classic)"}, END_OF_VALUES},
		"reinhard"},
	{OPTION("vorn_audio_limiter", "Sound: Output Stage",
		 "The mixer's last stage: the classic soft knee or a peak limiter."),
		{{"soft knee", "Soft Knee (Classic)"}, {"limiter", "Peak Limiter"}, END_OF_VALUES}, "soft knee"},
	{OPTION("vorn_audio_headroom", "Sound: Headroom", "Lowers the level ahead of the peak limiter."),
		{{"0", "0 dB (loudest)"}, {"-3", "-3 dB"}, {"-6", "-6 dB (most dynamic range)"}, END_OF_VALUES}, "0"},
	{OPTION("vorn_hdr_aces2_surround", "ACES 2.0: Surround", "The viewing surround the ACES 2.0 transform assumes."),
		{{"dark", nullptr}, {"dim", nullptr}, {"average", nullptr}, END_OF_VALUES}, "dim"},
	{OPTION("vorn_hdr_aces2_gamut", "ACES 2.0: Limiting Gamut", "The gamut the ACES 2.0 transform maps colours into."),
		{{"auto", "Auto (the display's, else P3-D65)"}, {"rec2020", "Rec.2020 (widest)"},
			{"p3", "P3-D65 (most HDR displays)"}, {"rec709", "Rec.709 (SDR gamut)"}, END_OF_VALUES},
		"auto"},
	{OPTION("vorn_hdr_agx_look", "AgX: Look", "The look applied with the AgX curve."),
		{{"default", nullptr}, {"punchy", nullptr}, END_OF_VALUES}, "default"},
	{OPTION("vorn_hdr_gt_toe", "GT Roll-Off: Toe", "Length of the GT curve's toe in the shadows."),
		{{"0.10", "0.10 (short toe)"}, {"0.16", "0.16"}, {"0.22", "0.22 (default)"}, {"0.30", "0.30"},
			{"0.40", "0.40 (long toe)"}, END_OF_VALUES},
		"0.22"},
	{OPTION("vorn_hdr_gt_shoulder", "GT Roll-Off: Linear Length",
		 "Length of the GT curve's linear section before its shoulder."),
		{{"0.20", "0.20 (early shoulder)"}, {"0.30", "0.30"}, {"0.40", "0.40 (default)"}, {"0.50", "0.50"},
			{"0.70", "0.70 (late shoulder)"}, END_OF_VALUES},
		"0.40"},
	{OPTION("vorn_hdr_filmiclog_contrast", "Filmic Log: Contrast", "Contrast of the Filmic Log curve."),
		{{"verylow", "Very Low (most shadow detail)"}, {"low", "Low"}, {"medium", "Medium"},
			{"base", "Base (default)"}, {"medhigh", "Medium High"}, {"high", "High"},
			{"veryhigh", "Very High (most crushed)"}, END_OF_VALUES},
		"base"},
	{OPTION("vorn_hdr_filmiclog_range", "Filmic Log: Highlight Range",
		 "Stops above middle grey the Filmic Log curve keeps before white."),
		{{"4", "4 stops (Blender default)"}, {"6", "6 stops (saturates at 64)"}, {"8", "8 stops (saturates at 256)"},
			{"10", "10 stops (saturates at 1024)"}, END_OF_VALUES},
		"4"},
	{OPTION("vorn_hdr_highlight_desat", "Highlight Hue Preservation",
		 "Pulls very bright saturated colours toward white instead of shifting their hue."),
		{{"disabled", nullptr}, {"enabled", nullptr}, END_OF_VALUES}, "disabled"},
	{OPTION("vorn_hrtf", "Sound: HRTF (Headphones)",
		 "Head-related filtering for headphones; Auto keeps the s_HRTF console variable."),
		{{"auto", "Auto (s_HRTF cvar)"}, {"disabled", nullptr}, {"enabled", nullptr}, END_OF_VALUES}, "auto"},
	{OPTION("vorn_resolution", "Internal resolution (Restart Required)", "The size the core draws at."),
		{{"320x240", nullptr}, {"400x300", nullptr}, {"512x384", nullptr}, {"640x480", nullptr},
			{"800x600", nullptr}, {"1024x768", nullptr}, {"1152x864", nullptr}, {"1280x1024", nullptr},
			{"1600x1200", nullptr}, {"1280x720", nullptr}, {"1366x768", nullptr}, {"1440x900", nullptr},
			{"1400x1050", nullptr}, {"1600x900", nullptr}, {"1680x1050", nullptr},
			{"1920x1080", "1920x1080 (Default)"}, {"1920x1200", nullptr}, {"2048x1152", nullptr},
			{"2560x1600", nullptr}, {"3200x2400", nullptr}, {"3840x2160", nullptr}, {"4096x2304", nullptr},
			{"2880x1800", nullptr}, {"2560x1440", nullptr}, {"1440x1080", nullptr}, {"1280x800", nullptr},
			{"2560x1080", nullptr}, {"3440x1440", nullptr}, {"3840x1600", nullptr}, {"5120x2160", nullptr},
			{"3840x1080", nullptr}, {"5120x1440", nullptr}, {"7680x2160", nullptr}, END_OF_VALUES},
		"1920x1080"},
	{OPTION("vorn_machine_spec", "Quality Preset (requires core restart)",
		 "The engine's quality preset; Auto picks it from the memory installed."),
		{{"auto", "Auto (Detect by RAM)"}, {"0", "Low"}, {"1", "Medium"}, {"2", "High"}, {"3", "Ultra"},
			END_OF_VALUES},
		"auto"},
	{OPTION("vorn_invert_y_axis", "Invert Y Axis", "Inverts vertical looking with the mouse and the right stick."),
		{{"enabled", "Enabled"}, {"disabled", "Disabled"}, END_OF_VALUES}, "enabled"},
	{OPTION("vorn_mouse_sensitivity", "Mouse Sensitivity (Keyboard + Mouse mode)", "Scales the mouse's motion."),
		{{"0.5", "0.5 (Very Slow)"}, {"1.0", "1.0 (Slow)"}, {"1.5", "1.5"}, {"2.0", "2.0"}, {"2.5", "2.5"},
			{"3.0", "3.0 (Default)"}, {"4.0", "4.0"}, {"5.0", "5.0 (Fast)"}, {"6.0", "6.0"},
			{"8.0", "8.0 (Very Fast)"}, END_OF_VALUES},
		"3.0"},
	{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {END_OF_VALUES}, nullptr},
};

// Holds just the terminating entry, so the version 2 interface gets a valid but empty category
// list; the category fields filled by OPTION are null to match.
static retro_core_option_v2_category no_categories[] = {{nullptr, nullptr, nullptr}};
static retro_core_options_v2 options_us = {no_categories, option_defs_us};

// CORE_OPTION_COUNT leaves out the terminating row, hence the + 1. The constant also sizes the
// refusal arrays and the plain-variable array, so a row added without raising it stops the build
// here instead of indexing past them.
static_assert(sizeof(option_defs_us) / sizeof(option_defs_us[0]) == CORE_OPTION_COUNT + 1, "the option table");

// Hands out the table itself, not a copy; a caller walks it until a null key.
const retro_core_option_v2_definition *CoreOptionDefinitions() {
	return option_defs_us;
}

// Linear search by exact key. The result points into option_defs_us, which lets callers subtract
// the table's start to get the option's index. An unknown key gives null.
static const retro_core_option_v2_definition *FindOption(const char *key) {
	for (const retro_core_option_v2_definition *def = option_defs_us; def->key; def++) {
		if (!strcmp(def->key, key)) {
			return def;
		}
	}
	return nullptr;
}

// ------------------------------------------------------------ translations

// The three options with translations: the frame rate (its value labels
// carry the local unit), the resolution and the Y-axis inversion.
struct optionTranslation_t {
	// A null fpsUnit leaves the rate labels null as well, so that no half-made label is published.
	const char *framerateLabel, *framerateHelp, *fpsUnit;  // "%s" + unit gives each rate's label
	const char *resolutionLabel, *resolutionHelp;
	// Null words for enabled and disabled are replaced with the English ones in BuildLocalTables,
	// while null labels and help texts are passed on as null.
	const char *invertLabel, *invertHelp, *enabled, *disabled;
};

// Languages 1 to 26 in the frontend's numbering; a null text falls back to English.
static const optionTranslation_t translations[26] = {
	// 1 Japanese
	{"フレームレート (再起動が必要)", nullptr, "fps", "内部解像度 (再起動が必要)", nullptr, "Y軸反転", nullptr, "有効", "無効"},
	// 2 French
	{"Fréquence d'images (Redémarrage requis)", "Images par seconde du cœur ; Auto suit l'affichage du frontal.",
		"i/s", "Résolution interne (Redémarrage requis)", "La taille de l'image dessinée par le cœur.",
		"Inverser l'axe Y", "Inverse le regard vertical à la souris et au stick droit.", "Activé", "Désactivé"},
	// 3 Spanish
	{"Velocidad de fotogramas (Requiere reinicio)", nullptr, "fps", "Resolución interna (Requiere reinicio)", nullptr,
		"Invertir eje Y", nullptr, "Activado", "Desactivado"},
	// 4 German
	{"Bildrate (Neustart erforderlich)", nullptr, "B/s", "Interne Auflösung (Neustart erforderlich)", nullptr,
		"Y-Achse umkehren", nullptr, "Aktiviert", "Deaktiviert"},
	// 5 Italian
	{"Frequenza fotogrammi (Riavvio richiesto)", nullptr, "fps", "Risoluzione interna (Riavvio richiesto)", nullptr,
		"Inverti asse Y", nullptr, "Attivato", "Disattivato"},
	// 6 Dutch
	{"Beeldsnelheid (Herstart vereist)", nullptr, "fps", "Interne resolutie (Herstart vereist)", nullptr,
		"Y-as omkeren", nullptr, "Ingeschakeld", "Uitgeschakeld"},
	// 7 Portuguese (Brazil)
	{"Taxa de quadros (Requer reinício)", nullptr, "qps", "Resolução interna (Requer reinício)", nullptr,
		"Inverter eixo Y", nullptr, "Ativado", "Desativado"},
	// 8 Portuguese (Portugal)
	{"Taxa de fotogramas (Requer reinício)", nullptr, "fps", "Resolução interna (Requer reinício)", nullptr,
		"Inverter eixo Y", nullptr, "Ativado", "Desativado"},
	// 9 Russian
	{"Частота кадров (нужен перезапуск)", nullptr, "к/с", "Внутреннее разрешение (нужен перезапуск)", nullptr,
		"Инвертировать ось Y", nullptr, "Включено", "Выключено"},
	// 10 Korean
	{"프레임 속도 (재시작 필요)", nullptr, "fps", "내부 해상도 (재시작 필요)", nullptr, "Y축 반전", nullptr, "켜짐", "꺼짐"},
	// 11 Chinese (Traditional)
	{"幀率 (需要重新啟動)", nullptr, "fps", "內部解析度 (需要重新啟動)", nullptr, "反轉 Y 軸", nullptr, "開啟", "關閉"},
	// 12 Chinese (Simplified)
	{"帧率 (需要重启)", nullptr, "fps", "内部分辨率 (需要重启)", nullptr, "反转 Y 轴", nullptr, "开启", "关闭"},
	// 13 Esperanto
	{"Bildrapido (Postulas restartigon)", nullptr, "b/s", "Interna distingivo (Postulas restartigon)", nullptr,
		"Inversigi Y-akson", nullptr, "Ŝaltita", "Malŝaltita"},
	// 14 Polish
	{"Liczba klatek (Wymaga restartu)", nullptr, "kl/s", "Rozdzielczość wewnętrzna (Wymaga restartu)", nullptr,
		"Odwróć oś Y", nullptr, "Włączone", "Wyłączone"},
	// 15 Vietnamese
	{"Tốc độ khung hình (Cần khởi động lại)", nullptr, "fps", "Độ phân giải nội bộ (Cần khởi động lại)", nullptr,
		"Đảo trục Y", nullptr, "Bật", "Tắt"},
	// 16 Arabic
	{"معدل الإطارات (يتطلب إعادة التشغيل)", nullptr, "fps", "الدقة الداخلية (يتطلب إعادة التشغيل)", nullptr,
		"عكس المحور Y", nullptr, "مفعل", "معطل"},
	// 17 Greek
	{"Ρυθμός καρέ (Απαιτείται επανεκκίνηση)", nullptr, "fps", "Εσωτερική ανάλυση (Απαιτείται επανεκκίνηση)", nullptr,
		"Αντιστροφή άξονα Y", nullptr, "Ενεργό", "Ανενεργό"},
	// 18 Turkish
	{"Kare hızı (Yeniden başlatma gerekir)", nullptr, "fps", "Dahili çözünürlük (Yeniden başlatma gerekir)", nullptr,
		"Y eksenini ters çevir", nullptr, "Açık", "Kapalı"},
	// 19 Slovak
	{"Snímková frekvencia (Vyžaduje reštart)", nullptr, "fps", "Vnútorné rozlíšenie (Vyžaduje reštart)", nullptr,
		"Obrátiť os Y", nullptr, "Zapnuté", "Vypnuté"},
	// 20 Persian
	{"نرخ فریم (نیاز به راه‌اندازی مجدد)", nullptr, "fps", "وضوح داخلی (نیاز به راه‌اندازی مجدد)", nullptr,
		"وارونه‌سازی محور Y", nullptr, "فعال", "غیرفعال"},
	// 21 Hebrew
	{"קצב פריימים (נדרשת הפעלה מחדש)", nullptr, "fps", "רזולוציה פנימית (נדרשת הפעלה מחדש)", nullptr,
		"היפוך ציר Y", nullptr, "מופעל", "כבוי"},
	// 22 Asturian
	{"Velocidá de fotogrames (Rique reaniciu)", nullptr, "fps", "Resolución interna (Rique reaniciu)", nullptr,
		"Invertir exe Y", nullptr, "Activáu", "Desactiváu"},
	// 23 Finnish
	{"Kuvataajuus (Vaatii uudelleenkäynnistyksen)", nullptr, "fps",
		"Sisäinen resoluutio (Vaatii uudelleenkäynnistyksen)", nullptr, "Käännä Y-akseli", nullptr, "Päällä",
		"Pois"},
	// 24 Indonesian
	{"Laju bingkai (Perlu mulai ulang)", nullptr, "fps", "Resolusi internal (Perlu mulai ulang)", nullptr,
		"Balik sumbu Y", nullptr, "Aktif", "Nonaktif"},
	// 25 Swedish
	{"Bildfrekvens (Kräver omstart)", nullptr, "bps", "Intern upplösning (Kräver omstart)", nullptr,
		"Invertera Y-axeln", nullptr, "På", "Av"},
	// 26 Ukrainian
	{"Частота кадрів (потрібен перезапуск)", nullptr, "к/с", "Внутрішня роздільність (потрібен перезапуск)", nullptr,
		"Інвертувати вісь Y", nullptr, "Увімкнено", "Вимкнено"},
};

// The first four sizes are not in the English table. OptionValue checks against that table and
// would turn them into its default, which is why ApplyResolution reads the raw text instead.
static const char *const local_resolutions[] = {
	"480x272", "640x368", "720x408", "960x544", "1280x720", "1920x1080", "2560x1440", "3840x2160",
};

// Built on first use: three definitions per language and the texts of the
// frame-rate value labels.
static retro_core_option_v2_definition local_defs[26][4];
// One entry per language, each pointing at its row of local_defs. Static storage keeps the
// pointers given out by CoreOptionsForLanguage valid for the rest of the run.
static retro_core_options_v2 local_sets[26];
// The second index is the value's position in the English frame-rate list, which has 19 entries
// counting "auto"; slot 0 stays unused because "auto" gets no local label. A rate added to that
// list needs this dimension raised too, as the filling loop is bounded only by the list's end.
static char local_fps_labels[26][19][32];
static bool local_tables_built;

// Fills the tables for all 26 languages in one go; later calls return at once. Keys and frame-rate
// values are taken as pointers to constant text, so just the rate labels need storage of their
// own.
static void BuildLocalTables() {
	if (local_tables_built) {
		return;
	}
	local_tables_built = true;
	// The loop below uses this result without a null check, so the key must stay in the English
	// table.
	const retro_core_option_v2_definition *framerateUs = FindOption("vorn_framerate");
	for (int lang = 0; lang < 26; lang++) {
		const optionTranslation_t &t = translations[lang];
		retro_core_option_v2_definition *defs = local_defs[lang];
		// Beyond the three definitions filled below, the fourth one stays zero, and its null key
		// ends the language's table. The zeroed value arrays likewise give each list its null end.
		memset(defs, 0, sizeof(local_defs[lang]));

		defs[0].key = "vorn_framerate";
		defs[0].desc = t.framerateLabel;
		defs[0].info = t.framerateHelp;
		// Copies the English values in the same order, so a rate means the same thing in each
		// language and only its label differs.
		for (int i = 0; framerateUs->values[i].value; i++) {
			const char *value = framerateUs->values[i].value;
			defs[0].values[i].value = value;
			if (i > 0 && t.fpsUnit) {  // "auto" keeps the English label
				// For French, value "60" at index 2 with the unit "i/s" gives "60i/s". The text
				// must outlive this function because the definition keeps only a pointer to it.
				snprintf(local_fps_labels[lang][i], sizeof(local_fps_labels[lang][i]), "%s%s", value, t.fpsUnit);
				defs[0].values[i].label = local_fps_labels[lang][i];
			}
		}
		defs[0].default_value = "auto";

		defs[1].key = "vorn_resolution";
		defs[1].desc = t.resolutionLabel;
		defs[1].info = t.resolutionHelp;
		// No labels are set, so the sizes are shown as they are written.
		for (size_t i = 0; i < sizeof(local_resolutions) / sizeof(local_resolutions[0]); i++) {
			defs[1].values[i].value = local_resolutions[i];
		}
		defs[1].default_value = "960x544";

		defs[2].key = "vorn_invert_y_axis";
		defs[2].desc = t.invertLabel;
		defs[2].info = t.invertHelp;
		// The values stay the English words, since the code that reads the option compares against
		// "enabled" and "disabled"; only the labels are local.
		defs[2].values[0] = {"enabled", t.enabled ? t.enabled : "Enabled"};
		defs[2].values[1] = {"disabled", t.disabled ? t.disabled : "Disabled"};
		defs[2].default_value = "enabled";

		local_sets[lang] = {no_categories, defs};
	}
}

// Maps the frontend's language number to a table index one lower: 4, German, reads entry 3. Number
// 0 is English and gets null, as does a number above 26. The caller does not own the result and
// must not free it.
const retro_core_options_v2 *CoreOptionsForLanguage(unsigned language) {
	if (language < 1 || language > 26) {
		return nullptr;  // English, and the languages 27 to 36 without a table
	}
	BuildLocalTables();
	return &local_sets[language - 1];
}

// ------------------------------------------------------------ registration

static const retro_core_options_v2 *FrontendLanguageSet(retro_environment_t cb) {
	// Starts as 0, the number of English. A frontend that cannot tell its language leads to null,
	// and the registration then offers the English table alone.
	unsigned language = 0;
	if (!cb(RETRO_ENVIRONMENT_GET_LANGUAGE, &language)) {
		return nullptr;
	}
	return CoreOptionsForLanguage(language);
}

// Version-1 definitions of a version-2 table, ended by a null key.
static retro_core_option_definition *BuildV1(const retro_core_option_v2_definition *defs) {
	// Counts the rows up to the null key, so it works for the full English table and for a
	// three-row language table alike.
	int count = 0;
	while (defs[count].key) {
		count++;
	}
	// The trailing () zeroes the array, so the extra element at the end has the null key that
	// closes the list. The caller must release the array with delete[]; the strings in it still
	// belong to the source table.
	retro_core_option_definition *v1 = new retro_core_option_definition[count + 1]();
	for (int i = 0; i < count; i++) {
		v1[i].key = defs[i].key;
		v1[i].desc = defs[i].desc;
		v1[i].info = defs[i].info;
		// Copies the whole value array including its null end. The fields version 1 does not have,
		// such as the categories, are simply left behind.
		memcpy(v1[i].values, defs[i].values, sizeof(v1[i].values));
		v1[i].default_value = defs[i].default_value;
	}
	return v1;
}

// "Label; default|second|third": the default first, then the other values in
// table order. Null when the text cannot be made.
static char *PlainVariableText(const retro_core_option_v2_definition &def) {
	// Index 0 also serves when no value equals the default, so the text still begins with a value
	// the option offers.
	int defaultIndex = 0;
	// The 3 covers "; " and the final NUL, and each value adds its length plus one for a bar. For
	// "Fog Lights" that is 13 + 8 + 9 = 30 bytes, while "Fog Lights; enabled|disabled" takes 29
	// with its NUL: the default has no bar in front, which leaves one byte spare.
	size_t length = strlen(def.desc) + 3;
	for (int i = 0; def.values[i].value; i++) {
		if (def.default_value && !strcmp(def.values[i].value, def.default_value)) {
			defaultIndex = i;
		}
		length += strlen(def.values[i].value) + 1;
	}
	char *text = static_cast<char *>(malloc(length));
	if (!text) {
		return nullptr;
	}
	// sprintf returns the number of characters written, so out lands on the terminating NUL and
	// the next value is written over it. The plain-variable interface has no field for a default;
	// it takes the first value listed, hence the order.
	char *out = text + sprintf(text, "%s; %s", def.desc, def.values[defaultIndex].value);
	for (int i = 0; def.values[i].value; i++) {
		if (i != defaultIndex) {
			out += sprintf(out, "|%s", def.values[i].value);
		}
	}
	// Allocated with malloc, so the caller releases it with free.
	return text;
}

// Used when the frontend reports no core options version. Only keys, labels and values get
// through; the help texts and the value labels have no place in this form.
static void RegisterPlainVariables(retro_environment_t cb) {
	// One more entry than there are options, all zeroed: the last one's null key marks the end for
	// the frontend.
	retro_variable vars[CORE_OPTION_COUNT + 1] = {};
	for (int i = 0; i < CORE_OPTION_COUNT; i++) {
		vars[i].key = option_defs_us[i].key;
		vars[i].value = PlainVariableText(option_defs_us[i]);
	}
	cb(RETRO_ENVIRONMENT_SET_VARIABLES, vars);
	// The texts last only for the call above. An entry whose text could not be made is null, which
	// free accepts.
	for (int i = 0; i < CORE_OPTION_COUNT; i++) {
		free(const_cast<char *>(vars[i].value));
	}
}

// Publishes the table once in the richest form the frontend takes: version 2 directly from the
// static tables, version 1 through temporary copies, anything older as plain text. The language
// set is asked for in the first two cases only.
void core_options_register(retro_environment_t cb) {
	unsigned version = 0;
	// A frontend that does not know this query supports neither options version, so it is treated
	// as version 0 and gets plain variables.
	if (!cb(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) {
		version = 0;
	}
	if (version >= 2) {
		retro_core_options_v2_intl intl = {&options_us,
			const_cast<retro_core_options_v2 *>(FrontendLanguageSet(cb))};
		cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, &intl);
	} else if (version == 1) {
		const retro_core_options_v2 *local = FrontendLanguageSet(cb);
		// Null for the local part means that there is no translation, and the frontend then uses
		// the English texts.
		retro_core_options_intl intl = {BuildV1(option_defs_us), local ? BuildV1(local->definitions) : nullptr};
		cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL, &intl);
		// The converted arrays are needed only for the call. intl.local may be null here, which
		// delete[] accepts.
		delete[] intl.us;
		delete[] intl.local;
	} else {
		RegisterPlainVariables(cb);
	}
}

// ------------------------------------------------------------ reading values

// The options are read again after the boot and at every change: a refused
// value is reported once, until the option takes another value. Per option,
// a hash of the value last reported (and, beside it, whether there is one).
static int refused_hash[CORE_OPTION_COUNT];
// Kept apart from the hash so that no hash value has to be reserved to mean "nothing reported
// yet".
static bool refused[CORE_OPTION_COUNT];

// Clears the flags alone. The old hashes may stay, because ReportRefusedValue looks at a hash only
// where the flag is set. Afterwards a value that is still refused is reported once more.
void core_options_reset_refusals() {
	memset(refused, 0, sizeof(refused));
}

// The definition must point into option_defs_us, since its distance from the start is the index of
// the refusal record; a definition from a language table would give a meaningless index.
static void ReportRefusedValue(const retro_core_option_v2_definition *def, const char *value) {
	const ptrdiff_t option = def - option_defs_us;
	const int hash = kaStr::Hash(value);
	// The same bad value read again at the next update stays silent, while a different bad value
	// is logged and takes its place in the record.
	if (refused[option] && refused_hash[option] == hash) {
		return;
	}
	refused[option] = true;
	refused_hash[option] = hash;
	LibRetro_Log(RETRO_LOG_WARN, "[tavro] option %s: '%s' is not one of its values; using '%s'\n", def->key, value,
		def->default_value);
}

// The frontend's value of an option as it stands, null when it has none.
static const char *RawOptionValue(const char *key) {
	// The value starts as null, so a frontend that accepts the query but fills nothing in also
	// reads as having no value. The text returned is the frontend's own pointer, not a copy.
	retro_variable var = {key, nullptr};
	if (!host.environ_cb || !host.environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &var)) {
		return nullptr;
	}
	return var.value;
}

// The frontend's value of an option, null when it has none. A value the
// option does not offer reads as the option's default.
static const char *OptionValue(const char *key) {
	// Null and the default are kept apart on purpose: null means the frontend gave no answer, and
	// many callers then leave the present setting alone, while a refused value is replaced with
	// the default and applied.
	const char *value = RawOptionValue(key);
	if (!value) {
		return nullptr;
	}
	const retro_core_option_v2_definition *def = FindOption(key);
	// A key that is not in the table has no list to check against, so its value is passed through
	// as it is.
	if (!def) {
		return value;
	}
	for (int i = 0; def->values[i].value; i++) {
		if (!strcmp(def->values[i].value, value)) {
			// Taking a valid value forgets the earlier refusal, so if the option later goes back
			// to the same bad text, the warning appears again.
			refused[def - option_defs_us] = false;
			return value;
		}
	}
	ReportRefusedValue(def, value);
	return def->default_value;
}

// The checked read for code outside this file: it may return null, and it can log a refusal just
// as the update does.
const char *core_option_value(const char *key) {
	return OptionValue(key);
}

// A null value matches no word, so an option the frontend does not have takes the last branch of
// the choices below without a separate test.
static bool Is(const char *value, const char *word) {
	return value && !strcmp(value, word);
}

// Index of the value in the list (null-terminated), or fallback.
static int Choice(const char *value, const char *const *words, int fallback) {
	// The value is tested in the loop condition, so null goes straight to the fallback. With the
	// chromatic list, "strong" gives 2 and null gives the fallback 0.
	for (int i = 0; value && words[i]; i++) {
		if (!strcmp(value, words[i])) {
			return i;
		}
	}
	return fallback;
}

static void SetCVarBool(const char *name, bool value) {
	// Options can be applied before the console variables exist. The setting is then dropped
	// without a message, and it takes a later update to bring it in.
	if (cvarSystem->IsInitialized()) {
		cvarSystem->SetCVarBool(name, value);
	}
}

static void SetCVarInteger(const char *name, int value) {
	if (cvarSystem->IsInitialized()) {
		cvarSystem->SetCVarInteger(name, value);
	}
}

// A console variable that follows "enabled" of a two-way option.
static void ApplyEnabledCVar(const char *key, const char *cvar, const char *word = "enabled") {
	// With no value from the frontend the console variable keeps what it has. The word parameter
	// turns the sense around for variables that skip something: "vorn_fog_lights" set to
	// "disabled" makes r_skipFogLights true.
	if (const char *value = OptionValue(key)) {
		SetCVarBool(cvar, Is(value, word));
	}
}

// ------------------------------------------------------------ start-up options

static int DeviceSampleRate() {
	// Picks the nearest of the four rates the mixer is offered at. The limits lie just above the
	// midpoints 38050, 46050 and 72000, so a rate exactly halfway goes to the lower one: 46050
	// gives 44100 and 46051 gives 48000. No answer, or 0, gives 44100.
	unsigned rate = 0;
	if (!host.environ_cb(RETRO_ENVIRONMENT_GET_AUDIO_DEVICE_RATE, &rate) || rate == 0) {
		return 44100;
	}
	if (rate < 38051) {
		return 32000;
	}
	if (rate < 46051) {
		return 44100;
	}
	return rate < 72001 ? 48000 : 96000;
}

static void ApplySampleRate() {
	const char *value = OptionValue("vorn_sound_samplerate");
	int rate = 44100;
	if (Is(value, "auto")) {
		rate = DeviceSampleRate();
	} else if (value) {
		rate = atoi(value);
		// Only the other three rates are tested, because 44100 itself and any unexpected number
		// both end as 44100.
		if (rate != 96000 && rate != 48000 && rate != 32000) {
			rate = 44100;
		}
	}
	// The host's copy and the sound system must hold the same rate, so both are set from the one
	// variable here.
	host.sample_rate = rate;
	soundSystem->SetSampleRate(rate);
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] audio sample rate: %u Hz\n", static_cast<unsigned>(rate));
}

static void ApplyFrameRate() {
	const char *value = OptionValue("vorn_framerate");
	// Stays 60 when the option has no value, and also under "auto" when the frontend cannot tell
	// its refresh rate.
	int fps = 60;
	if (value) {
		if (Is(value, "auto")) {
			float refresh = 0;
			// A display at 59.94 Hz gives 59. A negative, NaN or huge answer fails the range test
			// and gives 240, which also keeps the conversion to an integer within range.
			if (host.environ_cb(RETRO_ENVIRONMENT_GET_TARGET_REFRESH_RATE, &refresh)) {
				// truncated toward zero; a negative or absurd answer is clamped below
				fps = refresh >= 0 && refresh < 1e6f ? static_cast<int>(static_cast<unsigned>(refresh)) : 240;
			}
		} else {
			fps = atoi(value);
		}
		// Applies to the listed values as well as to the display's rate: "300" runs at 240, and a
		// 24 Hz display gives 30.
		fps = fps < 30 ? 30 : fps > 240 ? 240 : fps;
	}
	host.framerate = fps;
	// The virtual clock and the engine's schedule have to follow the same rate, or the time that
	// passes per frame would not match the number of frames run.
	Core_SetFramerate(host.framerate);
	common->SetFrameSchedule(host.framerate);

	// "fixed" ties the simulation to the output, so 144 fps means 144 tics a second. Otherwise,
	// and also without a value, the game stays at 60 tics whatever the output rate.
	const int ticRate = Is(OptionValue("vorn_unlocked_framerate"), "fixed") ? host.framerate : 60;
	common->SetTicRate(ticRate);
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] simulation tick %d Hz, output %u Hz\n", ticRate,
		static_cast<unsigned>(host.framerate));
}

// Larger than any GL ES 2 surface a device offers; also keeps the size an int.
static const unsigned long MAX_RESOLUTION_SIDE = 16384;

// One side of a "WxH" resolution (0x and 0 prefixes taken); 0 unless the whole
// text is a number from 1 to the largest side a GL ES surface can have here.
static unsigned long SizePart(const char *text) {
	// "1080" gives 1080. An empty part fails because no digit was read, "1080p" because text is
	// left over, and "20000" because of the limit. "-1" wraps round to the largest unsigned long
	// and fails the limit too.
	char *end = nullptr;
	const unsigned long v = strtoul(text, &end, 0);
	return end != text && *end == '\0' && v <= MAX_RESOLUTION_SIDE ? v : 0;
}

static void ApplyResolution() {
	// The size is taken once; after that, a change in the menu has no effect until the flag is
	// cleared.
	if (initial_resolution_set) {
		return;
	}
	// read as it stands: the local tables offer sizes the English one lacks
	const char *value = RawOptionValue("vorn_resolution");
	// Returns before the flag is set, so a later update can still supply the first size.
	if (!value) {
		return;
	}
	// The split below writes a NUL over the 'x', so it works on a local copy and leaves the
	// frontend's text intact for the log line.
	char text[100];
	kaStr::Copynz(text, value, sizeof(text));
	char *height = strchr(text, 'x');
	if (height) {
		*height++ = '\0';
	}
	// "1920x1080" has become "1920" and "1080" by now. Without an 'x' there is no height, h
	// becomes 0, and the whole value is refused.
	const unsigned long w = SizePart(text);
	const unsigned long h = height ? SizePart(height) : 0;
	// Set ahead of the check, so a refused size counts as the one attempt and is neither parsed
	// nor logged again at each update.
	initial_resolution_set = true;
	// a size of 0 would give the frontend an infinite aspect: the last one stays
	if (!w || !h) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] refused resolution \"%s\": keeping %d x %d\n", value,
			host.scr_width, host.scr_height);
		return;
	}
	// Both numbers lie between 1 and 16384 here, so the casts to int cannot change them.
	host.scr_width = static_cast<int>(w);
	host.scr_height = static_cast<int>(h);
	LibRetro_Log(RETRO_LOG_INFO, "Got size: %u x %u.\n", static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// ------------------------------------------------------------ the other options

// The scene is float and its passes add up unclamped: headroom and luminance
// clamping have nothing to do.
static bool UnboundedScene() {
	// These flags are only read in the option update, not set by it. The headroom and luminance
	// options therefore follow the state the display is in at the time of the update.
	return (host.display.hdr_fp16_scene || host.display.hdr_fp32_scene) && host.display.hdr_unbounded_blend;
}

// Nearly each setting here is guarded by a test for null, so an option missing from the frontend
// keeps its former state; the bloom selection at the end is the exception.
static void ApplyLightingOptions() {
	if (const char *value = OptionValue("vorn_invert_y_axis")) {
		invert_y_axis = Is(value, "disabled") ? 1 : -1;
	}
	if (const char *value = OptionValue("vorn_mouse_sensitivity")) {
		mouse_sensitivity = static_cast<float>(atof(value));
	}
	ApplyEnabledCVar("vorn_specular_aa", "r_specularAA");
	ApplyEnabledCVar("vorn_spectral_mix", "r_spectralMix");
	ApplyEnabledCVar("vorn_shadow_smoothing", "r_perFrameShadowVolumes");
	// The variable names a skip while the option names the drawing, hence "disabled" as the word
	// that sets it. The next two work the same way.
	ApplyEnabledCVar("vorn_static_shadows", "r_skipPrelightShadows", "disabled");
	ApplyEnabledCVar("vorn_fog_lights", "r_skipFogLights", "disabled");
	ApplyEnabledCVar("vorn_blend_lights", "r_skipBlendLights", "disabled");
	if (const char *value = OptionValue("vorn_hdr_headroom")) {
		// Half scale needs the option on, HDR output running and a scene target that clamps. At
		// 0.5, scene light of 2.0 is stored as 1.0 and so just fits below the clamp; in the other
		// cases the scale is 1 and nothing is changed.
		const bool off = Is(value, "disabled") || !host.display.hdr_output_active || UnboundedScene();
		host.display.hdr_scene_encode_scale = off ? 1.0f : 0.5f;
	}
	if (const char *value = OptionValue("vorn_hdr_luma_blend")) {
		host.display.hdr_luma_clamp = Is(value, "enabled") && host.display.hdr_output_active && !UnboundedScene();
	}
	if (const char *value = OptionValue("vorn_hdr_expansion")) {
		host.display.hdr_expand_mode = Is(value, "inverse") ? 1 : Is(value, "hue") ? 2 : 0;
	}
	if (const char *value = OptionValue("vorn_specular_falloff")) {
		const int shape = Is(value, "tailed") ? 1 : 0;
		// Compared before the new shape is stored. This function runs at each option update, so
		// without the test any change in the menu would reload all images.
		const bool changed = shape != host.display.r_specularFalloffShape;
		host.display.r_specularFalloffShape = shape;
		// the specular table is a generated image: rebuild it with the new shape
		if (changed && !host.first_boot && renderSystem->IsOpenGLRunning()) {
			cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "reloadImages\n");
		}
	}
	if (const char *value = OptionValue("vorn_particle_resolution")) {
		host.display.r_particleHalfRes = Is(value, "half") ? 1 : 0;
	}
	if (const char *value = OptionValue("vorn_hdr_particle_lights")) {
		host.display.hdr_particle_light_count_opt = Is(value, "disabled") ? 0 : Is(value, "4") ? 4 : 2;
	}
	if (const char *value = OptionValue("vorn_hdr_specular")) {
		// The last branch holds the option's default, "moderate" at 2x. The light count above and
		// the bloom amount below are laid out the same way, with 2 lights and 1.0 as their
		// defaults.
		host.display.hdr_specular_gain = Is(value, "disabled") ? 1.0f : Is(value, "strong") ? 3.0f : 2.0f;
	}
	if (const char *value = OptionValue("vorn_hdr_bloom")) {
		host.display.hdr_bloom_amount = Is(value, "disabled") ? 0.0f : Is(value, "subtle") ? 0.55f : Is(value, "intense") ? 1.7f : 1.0f;
	}
	// Has no null test: without a value this becomes false, the classic selection.
	host.display.hdr_bloom_select = Is(OptionValue("vorn_hdr_bloom_select"), "curve knee");
}

static void ApplyDisplayOptions() {
	{
		// a new surround rebuilds the ACES 2.0 tables on their next use
		const char *value = OptionValue("vorn_hdr_aces2_surround");
		// "dim" is the last branch, so it also stands in for a missing value. The numbers rise
		// with the brightness of the surround: 0 dark, 1 dim, 2 average.
		host.display.hdr_aces2_surround = Is(value, "dark") ? 0 : Is(value, "average") ? 2 : 1;
	}
	host.display.hdr_hl_desat = Is(OptionValue("vorn_hdr_highlight_desat"), "enabled");
	// The result is dropped, but the read still checks the value and logs one the option does not
	// offer.
	OptionValue("vorn_hdr_agx_look");  // offered and read; no grade follows it (what a look changes is open)
	// The number is the factor per side, so 2 means four samples for each pixel and 1 turns
	// supersampling off.
	renderSystem->SetSupersampling(Is(OptionValue("vorn_hdr_ssaa"), "2x2") ? 2 : 1);
	// the position in the table is the setting; "disabled" and anything else give 0
	static const char *const chromatic[] = {"disabled", "subtle", "strong", "heavy", "debug", nullptr};
	host.display.hdr_chroma_ab = Choice(OptionValue("vorn_hdr_chromatic"), chromatic, 0);
	static const char *const halation[] = {"disabled", "subtle", "strong", nullptr};
	host.display.hdr_halation = Choice(OptionValue("vorn_hdr_halation"), halation, 0);
	if (const char *value = OptionValue("vorn_hdr_bloom_convolution")) {
		host.display.hdr_bloom_convolution = Is(value, "enabled");
	}
}

static void ApplySoundAndCurveOptions() {
	// A missing option switches the limiter off, which is the same as the default "soft knee".
	SetCVarBool("s_peakLimiter", Is(OptionValue("vorn_audio_limiter"), "limiter"));
	{
		const char *value = OptionValue("vorn_audio_headroom");
		// The values are whole numbers with their sign, so "-3" is stored as -3; 0 leaves the
		// level as it is.
		SetCVarInteger("s_headroom_dB", value ? atoi(value) : 0);
	}
	if (const char *value = OptionValue("vorn_hdr_rolloff")) {
		const int mode = hdr_rolloff_from_string(value);
		// The comparison keeps the log to real changes, since the option is read again at each
		// update.
		if (mode != host.display.hdr_rolloff_mode) {
			LibRetro_Log(RETRO_LOG_INFO, "[tavro] HDR: curve %d -> %d (%s)\n", host.display.hdr_rolloff_mode, mode, value);
			host.display.hdr_rolloff_mode = mode;
		}
	}
	if (const char *value = OptionValue("vorn_hdr_filmiclog_contrast")) {
		// The index is the setting, so the order of this list must stay as it is; "high" gives 5,
		// and the fallback 3 is the position of "base".
		static const char *const contrasts[] = {"verylow", "low", "medium", "base", "medhigh", "high", "veryhigh",
			nullptr};
		// another contrast rebuilds the Filmic Log table on its next use
		host.display.hdr_filmiclog_contrast = Choice(value, contrasts, 3);
	}
	if (const char *value = OptionValue("vorn_hdr_filmiclog_range")) {
		const float stops = static_cast<float>(atof(value));
		// The choice "4" is stored as 4.0260687 and not as 4.0; 6, 8 and 10 are above 4.5 and go
		// through unchanged.
		host.display.hdr_filmiclog_maxev = stops > 4.5f ? stops : 4.0260687f;
	}
	{
		const char *value = OptionValue("vorn_hdr_bloom_range");
		// The knee is the reciprocal of the range named in the option's labels: 4x gives 0.25, 16x
		// gives 0.0625, and the clamped standard gives 1.
		host.display.hdr_bloom_firefly_knee = Is(value, "wide") ? 0.25f : Is(value, "widest") ? 0.0625f : 1.0f;
	}
	{
		const char *value = OptionValue("vorn_hdr_particle_energy");
		// A gain of 1 leaves particles as they are; it covers "disabled" and a missing value. The
		// emissive gain below follows the same pattern.
		host.display.hdr_particle_gain = Is(value, "bright") ? 8.0f : Is(value, "intense") ? 32.0f : Is(value, "blinding") ? 96.0f : 1.0f;
	}
	{
		const char *value = OptionValue("vorn_hdr_emissive");
		host.display.hdr_emissive_gain = Is(value, "slight") ? 1.5f : Is(value, "subtle") ? 2.0f : Is(value, "strong") ? 4.0f : 1.0f;
	}
}

static void ApplyOutputOptions() {
	if (const char *value = OptionValue("vorn_hdr_peak")) {
		// Both settings are cleared first so that an earlier choice cannot linger beside the new
		// one. "auto" leaves them cleared, "display" sets only the flag, and "1000" sets only the
		// override, to 1000.
		host.display.hdr_peak_override = 0;
		host.display.hdr_peak_display = false;
		if (Is(value, "display")) {
			host.display.hdr_peak_display = true;
		} else if (!Is(value, "auto")) {
			host.display.hdr_peak_override = static_cast<float>(atof(value));
		}
	}
	if (const char *value = OptionValue("vorn_hdr_aces2_gamut")) {
		// Ordered from narrow to wide, unlike the option's own list. "auto" is left out on
		// purpose: it finds no match and gets the fallback 3, a number of its own after the three
		// gamuts.
		static const char *const gamuts[] = {"rec709", "p3", "rec2020", nullptr};
		// another limiting gamut rebuilds the ACES 2.0 tables on their next use
		host.display.hdr_aces2_gamut = Choice(value, gamuts, 3);
	}
	if (const char *value = OptionValue("vorn_hdr_gt_toe")) {
		host.display.hdr_gt_toe = static_cast<float>(atof(value));
	}
	if (const char *value = OptionValue("vorn_hdr_gt_shoulder")) {
		host.display.hdr_gt_shoulder = static_cast<float>(atof(value));
	}
	if (const char *value = OptionValue("vorn_hrtf")) {
		// "auto" does not touch the console variable, so it keeps whatever was last set, by the
		// user or by an earlier choice here.
		if (!Is(value, "auto")) {
			SetCVarBool("s_HRTF", Is(value, "enabled"));
		}
	}
	if (const char *value = OptionValue("vorn_machine_spec")) {
		// Under "auto" the variable is left for the engine to decide. A number is held to 0 to 3,
		// the range the option offers.
		if (!Is(value, "auto")) {
			const int spec = atoi(value);
			SetCVarInteger("com_machineSpec", spec < 0 ? 0 : spec > 3 ? 3 : spec);
		}
	}
}

// Applies all options, at start-up and again after changes. Sample rate, frame rate and output
// size are handed over only with startup set, as they cannot follow a change in a running game;
// the rest is applied each time.
void update_variables(bool startup) {
	// This one test covers the helpers that call host.environ_cb directly without checking it,
	// such as DeviceSampleRate and ShowOption.
	if (!host.environ_cb) {
		return;
	}
	if (startup) {
		ApplySampleRate();
		ApplyFrameRate();
	}
	// Comes before SetOutputSize so that the renderer gets the size just read. It needs no startup
	// test of its own, because its flag already limits it to one value.
	ApplyResolution();
	if (startup) {
		renderSystem->SetOutputSize(host.scr_width, host.scr_height);
	}
	ApplyLightingOptions();
	ApplyDisplayOptions();
	ApplySoundAndCurveOptions();
	ApplyOutputOptions();
	// Runs after the options are applied, because without a value for the curve it falls back on
	// the mode stored in host.display.
	update_option_visibility();
	// the display programs compiled now count as warm-up, not as programs
	// made on the draw path
	if (!startup) {
		renderSystem->WarmDisplayPrograms();
	}
}

// ------------------------------------------------------------ visibility

// What the last visibility update saw; -1 before the first.
static int shown_curve = -1, shown_pq = -1, shown_limiter = -1;

void core_options_reset_visibility() {
	// The limiter and HDR states are 0 or 1, so -1 cannot equal them and the next visibility
	// update is sure to report a change.
	shown_curve = shown_pq = shown_limiter = -1;
}

static void ShowOption(const char *key, bool visible) {
	// Affects the menu only: a hidden option keeps its value, and the update still reads and
	// applies it.
	retro_core_option_display display = {key, visible};
	host.environ_cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY, &display);
}

// Tone-curve numbers whose own options are shown only with them.
enum {
	// Compared with what hdr_rolloff_from_string returns, so these numbers must be changed
	// together with that function's.
	CURVE_GT = 3,
	CURVE_FILMICLOG = 18,
	CURVE_NEUTRAL = 21,
	CURVE_AGX = 22,
	CURVE_ACES2FULL = 23,
};

bool update_option_visibility() {
	if (!host.environ_cb) {
		return false;
	}
	const char *rolloff = OptionValue("vorn_hdr_rolloff");
	// Without a value from the frontend, the curve in use decides what is shown.
	const int curve = rolloff ? hdr_rolloff_from_string(rolloff) : host.display.hdr_rolloff_mode;
	const int limiter = Is(OptionValue("vorn_audio_limiter"), "limiter") ? 1 : 0;
	const int pq = host.display.hdr_pq_output ? 1 : 0;
	// Worked out before the three remembered states are overwritten; the other way round it would
	// always be false.
	const bool changed = curve != shown_curve || pq != shown_pq || limiter != shown_limiter;
	shown_curve = curve;
	shown_pq = pq;
	shown_limiter = limiter;

	// The display state is sent on each call, changed or not, so the menu ends up right even if
	// the frontend has lost what it was told before.
	ShowOption("vorn_hdr_aces2_surround", curve == CURVE_ACES2FULL);
	ShowOption("vorn_hdr_aces2_gamut", curve == CURVE_ACES2FULL);
	ShowOption("vorn_hdr_agx_look", curve == CURVE_AGX);
	ShowOption("vorn_hdr_gt_toe", curve == CURVE_GT);
	ShowOption("vorn_hdr_gt_shoulder", curve == CURVE_GT);
	ShowOption("vorn_hdr_filmiclog_contrast", curve == CURVE_FILMICLOG);
	ShowOption("vorn_hdr_filmiclog_range", curve == CURVE_FILMICLOG);
	ShowOption("vorn_audio_headroom", Is(OptionValue("vorn_audio_limiter"), "limiter"));
	// Follows the output actually running rather than an option's value, since a peak brightness
	// is of use only with HDR10 output.
	ShowOption("vorn_hdr_peak", host.display.hdr_pq_output);
	// The option is hidden for these three curves and shown for all others, the reverse of the
	// options above, which belong to one curve each.
	ShowOption("vorn_hdr_highlight_desat", curve != CURVE_NEUTRAL && curve != CURVE_AGX && curve != CURVE_ACES2FULL);
	return changed;
}

// Has the form of libretro's callback for updating the options display, where true tells the
// frontend that visibility may have changed and the menu needs refreshing. It shares the
// remembered state with update_variables, so a change already seen there is not reported again
// here.
bool option_display_cb() {
	return update_option_visibility();
}

// The settings page of the readers of this library: one document with a window
// per reader ("FileReader", "URLReader"), each reading and writing its reader's
// properties through the player's settings objects.
#include "audio/sources/io/FileReaderPage.h"

namespace {

const char kPageText[] = R"ZML(<?zml version="0.5"?>
<zml>
	<interface unique_name="teamzimbrel/zimbrel2_ioprefs/1.0">
		<window name="FileReader">
			<offset>0,0,0,115</offset>
			<alignment>0,0,1,0</alignment>
			<transparent>true</transparent>
			<imagestyle name="background">
				<color_rect color="0xFF00FFFF" alignment="entire" blendmode="COPY|RGB"/>
			</imagestyle>
			<script name="OnInit">StartIntro();</script>
			<window name="disk_bufferenabled" type="button">
				<offset>-200,10,-10,25</offset>
				<alignment>0,0,0,0</alignment>
				<transparent>true</transparent>
				<hittest>ACTIVE</hittest>
				<hover>true</hover>
				<text>Enable file buffering</text>
				<font_color>0xFFFFFFFF</font_color>
				<font_justification>v_center</font_justification>
				<imagestyle name="state0">
					<include source="ZML_Mood_DlgCheckBoxState0"/>
				</imagestyle>
				<imagestyle name="state1">
					<include source="ZML_Mood_DlgCheckBoxState1"/>
				</imagestyle>
				<script name="OnInit">
					SetToggle(true);
					var on = :zimbrel.players.default.settings.FileReader.Get("readbufferenabled");
					SetButtonState(on);
					disk_buffersize_section.SetEnabled(on);
					disk_bufferchunk_section.SetEnabled(on);
				</script>
				<script name="OnIntro">SetOffset("10,10,300,25", 0, $params[0], "linear_accel");</script>
				<script name="OnExtro">SetOffset("-200,10,-10,25", 0, $params[0], "linear_accel");</script>
				<script name="OnClick">
					var on = GetButtonState();
					if (on) :zimbrel.players.default.settings.FileReader.Set("readbufferenabled", 1);
					else :zimbrel.players.default.settings.FileReader.Set("readbufferenabled", 0);
					disk_buffersize_section.SetEnabled(on);
					disk_bufferchunk_section.SetEnabled(on);
				</script>
			</window>
			<window name="disk_buffersize_section">
				<offset>-330,32,-30,70</offset>
				<transparent>true</transparent>
				<script name="OnIntro">SetOffset("10,32,310,70", 0, $params[0], "linear_accel");</script>
				<script name="OnExtro">SetOffset("-330,32,-30,70", 0, $params[0], "linear_accel");</script>
				<window name="disk_buffersize_title" type="textdisplay">
					<offset>0,0,0,15</offset>
					<alignment>0,0,1,0</alignment>
					<transparent>true</transparent>
					<font_color>0xFF00F0F0</font_color>
					<script name="OnInit">SetText("File buffer size:");</script>
				</window>
				<window name="buffersize" type="fillbar">
					<offset>0,17,-60,30</offset>
					<alignment>0,0,1,0</alignment>
					<transparent>true</transparent>
					<hittest>ACTIVE</hittest>
					<orientation>left_to_right</orientation>
					<imagestyle name="background">
						<color_rect color="0xFF000000" alignment="entire" blendmode="COPY|RGB"/>
					</imagestyle>
					<imagestyle name="barempty">
						<color_fill color="0xFF000080" alignment="entire" offset="1,1,-1,-1" blendmode="COPY|RGB"/>
					</imagestyle>
					<imagestyle name="barfilled">
						<color_fill color="0xFF2020E0" alignment="entire" offset="1,1,-1,-1" blendmode="COPY|RGB"/>
					</imagestyle>
					<script name="OnInit">
						SetMin(8);
						SetMax(256);
						SetIntPos(:math.Truncate(:zimbrel.players.default.settings.FileReader.Get("readbuffersize") / 1024));
					</script>
					<script name="OnPosChange">
						var settings = :zimbrel.players.default.settings.FileReader;
						var size = GetIntPos() * 1024;
						buffersize_display.SetText(GetIntPos() + " KB");
						if (settings.Get("readbufferchunk") > size) settings.Set("readbufferchunk", :math.Truncate(size / bufferchunk.GetIntPos()));
						settings.Set("readbuffersize", size);
						bufferchunk.SetIntPos(bufferchunk.GetIntPos());
					</script>
				</window>
				<window name="buffersize_display" type="textdisplay">
					<offset>-55,15,0,30</offset>
					<alignment>1,0,1,0</alignment>
					<transparent>true</transparent>
					<font_color>0xFFC0C0C0</font_color>
					<script name="OnInit">SetText(:math.Truncate(:zimbrel.players.default.settings.FileReader.Get("readbuffersize") / 1024) + " KB");</script>
				</window>
			</window>
			<window name="disk_bufferchunk_section">
				<offset>-330,72,-30,110</offset>
				<transparent>true</transparent>
				<script name="OnIntro">SetOffset("10,72,310,110", 0, $params[0], "linear_accel");</script>
				<script name="OnExtro">SetOffset("-330,72,-30,110", 0, $params[0], "linear_accel");</script>
				<window name="disk_bufferchunk_title" type="textdisplay">
					<offset>0,0,0,15</offset>
					<alignment>0,0,1,0</alignment>
					<transparent>true</transparent>
					<font_color>0xFF00F0F0</font_color>
					<script name="OnInit">SetText("File buffer segments:");</script>
				</window>
				<window name="bufferchunk" type="fillbar">
					<offset>0,17,-60,30</offset>
					<alignment>0,0,1,0</alignment>
					<transparent>true</transparent>
					<hittest>ACTIVE</hittest>
					<orientation>left_to_right</orientation>
					<imagestyle name="background">
						<color_rect color="0xFF000000" alignment="entire" blendmode="COPY|RGB"/>
					</imagestyle>
					<imagestyle name="barempty">
						<color_fill color="0xFF000080" alignment="entire" offset="1,1,-1,-1" blendmode="COPY|RGB"/>
					</imagestyle>
					<imagestyle name="barfilled">
						<color_fill color="0xFF2020E0" alignment="entire" offset="1,1,-1,-1" blendmode="COPY|RGB"/>
					</imagestyle>
					<script name="OnInit">
						var settings = :zimbrel.players.default.settings.FileReader;
						SetMin(2);
						SetMax(32);
						SetIntPos(:math.Truncate(settings.Get("readbuffersize") / settings.Get("readbufferchunk")));
					</script>
					<script name="OnPosChange">
						var settings = :zimbrel.players.default.settings.FileReader;
						bufferchunk_display.SetText(GetIntPos());
						settings.Set("readbufferchunk", :math.Truncate(settings.Get("readbuffersize") / GetIntPos()));
					</script>
				</window>
				<window name="bufferchunk_display" type="textdisplay">
					<offset>-55,15,0,30</offset>
					<alignment>1,0,1,0</alignment>
					<transparent>true</transparent>
					<font_color>0xFFC0C0C0</font_color>
					<script name="OnInit">
						var settings = :zimbrel.players.default.settings.FileReader;
						SetText(:math.Truncate(settings.Get("readbuffersize") / settings.Get("readbufferchunk")));
					</script>
				</window>
			</window>
		</window>
		<window name="URLReader">
			<offset>0,0,0,130</offset>
			<alignment>0,0,1,0</alignment>
			<transparent>true</transparent>
			<imagestyle name="background">
				<color_rect color="0xFF00FFFF" alignment="entire" blendmode="COPY|RGB"/>
			</imagestyle>
			<script name="OnInit">StartIntro();</script>
			<window name="stream_diskbufferenabled" type="button">
				<offset>200,10,490,25</offset>
				<alignment>0,0,0,0</alignment>
				<transparent>true</transparent>
				<hittest>ACTIVE</hittest>
				<hover>true</hover>
				<text>Buffer streams to disk</text>
				<font_color>0xFFFFFFFF</font_color>
				<font_justification>v_center</font_justification>
				<imagestyle name="state0">
					<include source="ZML_Mood_DlgCheckBoxState0"/>
				</imagestyle>
				<imagestyle name="state1">
					<include source="ZML_Mood_DlgCheckBoxState1"/>
				</imagestyle>
				<script name="OnInit">
					SetToggle(true);
					var on = :zimbrel.players.default.settings.URLReader.Get("diskbuffer");
					SetButtonState(on);
					stream_buffersize_section.SetEnabled(on);
					stream_prebuffer_section.SetEnabled(on);
				</script>
				<script name="OnIntro">SetOffset("10,10,300,25", 0, $params[0], "linear_accel");</script>
				<script name="OnExtro">SetOffset("200,10,490,25", 0, $params[0], "linear_accel");</script>
				<script name="OnClick">
					var on = GetButtonState();
					if (on) :zimbrel.players.default.settings.URLReader.Set("diskbuffer", 1);
					else :zimbrel.players.default.settings.URLReader.Set("diskbuffer", 0);
					stream_buffersize_section.SetEnabled(on);
					stream_prebuffer_section.SetEnabled(on);
				</script>
			</window>
			<window name="stream_buffersize_section">
				<offset>200,32,500,70</offset>
				<transparent>true</transparent>
				<script name="OnIntro">SetOffset("10,32,310,70", 0, $params[0], "linear_accel");</script>
				<script name="OnExtro">SetOffset("200,32,500,70", 0, $params[0], "linear_accel");</script>
				<window name="stream_buffersize_title" type="textdisplay">
					<offset>0,0,0,15</offset>
					<alignment>0,0,1,0</alignment>
					<transparent>true</transparent>
					<font_color>0xFF00F0F0</font_color>
					<script name="OnInit">SetText("Stream buffer size:");</script>
				</window>
				<window name="buffersize" type="fillbar">
					<offset>0,17,-60,30</offset>
					<alignment>0,0,1,0</alignment>
					<transparent>true</transparent>
					<hittest>ACTIVE</hittest>
					<orientation>left_to_right</orientation>
					<imagestyle name="background">
						<color_rect color="0xFF000000" alignment="entire" blendmode="COPY|RGB"/>
					</imagestyle>
					<imagestyle name="barempty">
						<color_fill color="0xFF000080" alignment="entire" offset="1,1,-1,-1" blendmode="COPY|RGB"/>
					</imagestyle>
					<imagestyle name="barfilled">
						<color_fill color="0xFF2020E0" alignment="entire" offset="1,1,-1,-1" blendmode="COPY|RGB"/>
					</imagestyle>
					<script name="OnInit">
						SetMin(8);
						SetMax(256);
						SetIntPos(:math.Truncate(:zimbrel.players.default.settings.URLReader.Get("buffersize") / 1024));
					</script>
					<script name="OnPosChange">
						stream_buffersize_display.SetText(GetIntPos() + " KB");
						:zimbrel.players.default.settings.URLReader.Set("buffersize", GetIntPos() * 1024);
					</script>
				</window>
				<window name="stream_buffersize_display" type="textdisplay">
					<offset>-55,15,0,30</offset>
					<alignment>1,0,1,0</alignment>
					<transparent>true</transparent>
					<font_color>0xFFC0C0C0</font_color>
					<script name="OnInit">SetText(:math.Truncate(:zimbrel.players.default.settings.URLReader.Get("buffersize") / 1024) + " KB");</script>
				</window>
			</window>
			<window name="stream_prebuffer_section">
				<offset>200,72,500,110</offset>
				<transparent>true</transparent>
				<script name="OnIntro">SetOffset("10,72,310,110", 0, $params[0], "linear_accel");</script>
				<script name="OnExtro">SetOffset("200,72,500,110", 0, $params[0], "linear_accel");</script>
				<window name="stream_prebuffer_title" type="textdisplay">
					<offset>0,0,0,15</offset>
					<alignment>0,0,1,0</alignment>
					<transparent>true</transparent>
					<font_color>0xFF00F0F0</font_color>
					<script name="OnInit">SetText("Prebuffer proportion:");</script>
				</window>
				<window name="prebuffer" type="fillbar">
					<offset>0,17,-60,30</offset>
					<alignment>0,0,1,0</alignment>
					<transparent>true</transparent>
					<hittest>ACTIVE</hittest>
					<orientation>left_to_right</orientation>
					<imagestyle name="background">
						<color_rect color="0xFF000000" alignment="entire" blendmode="COPY|RGB"/>
					</imagestyle>
					<imagestyle name="barempty">
						<color_fill color="0xFF000080" alignment="entire" offset="1,1,-1,-1" blendmode="COPY|RGB"/>
					</imagestyle>
					<imagestyle name="barfilled">
						<color_fill color="0xFF2020E0" alignment="entire" offset="1,1,-1,-1" blendmode="COPY|RGB"/>
					</imagestyle>
					<script name="OnInit">
						SetMin(0);
						SetMax(100);
						SetIntPos(:math.Truncate(:zimbrel.players.default.settings.URLReader.Get("prebuffer") * 100.0));
					</script>
					<script name="OnPosChange">
						stream_prebuffer_display.SetText(GetIntPos());
						:zimbrel.players.default.settings.URLReader.Set("prebuffer", GetIntPos() / 100.0);
					</script>
				</window>
				<window name="stream_prebuffer_display" type="textdisplay">
					<offset>-55,15,0,30</offset>
					<alignment>1,0,1,0</alignment>
					<transparent>true</transparent>
					<font_color>0xFFC0C0C0</font_color>
					<script name="OnInit">SetText(:math.Truncate(:zimbrel.players.default.settings.URLReader.Get("prebuffer") * 100.0));</script>
				</window>
			</window>
		</window>
	</interface>
</zml>
)ZML";

}  // namespace

const SettingsPageText kFileReaderPage = {kPageText, sizeof(kPageText) - 1, "dlgs.xml",
                                          u"teamzimbrel/zimbrel2_ioprefs/1.0", u"FileReader"};
